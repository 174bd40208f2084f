// The program's entry in the page: WinMain runs with the web host installed
// (the page calls main once it may start); when it returns, the page says
// the intro has ended.
#include "platform/api.h"
#include "platform/web/web_host.h"
#include "platform/win32/window.h"

int main() {
    int exitCode = 0;
    {
        platform::WebHost host;
        platform::InstallHost(&host);
        exitCode =
            WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        platform::InstallHost(nullptr);
    }
    platform::ShowProgramEnded();
    return exitCode;
}
