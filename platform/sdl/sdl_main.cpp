// The program's process entry on SDL: WinMain runs on the main thread with
// the SDL host installed. The audio device and the window are given up
// when WinMain returns, before static destructors close the program's
// wave-out device (the core keeps working without a host).
#include "platform/api.h"
#include "platform/sdl/sdl_host.h"
#include "platform/win32/window.h"

int main(int, char**) {
    int exitCode = 0;
    {
        platform::SdlHost host;
        platform::InstallHost(&host);
        exitCode =
            WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        platform::InstallHost(nullptr);
    }
    return exitCode;
}
