#include "effects/page_texts.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "effects/text_pages.h"

// resources/pages.txt, linked in by the build: 80 lines of 20 characters;
// line l is row l % 20 of page l / 20.
extern "C" const unsigned char pageTextFile[], pageTextFile_end[];

namespace {

char pageStore[pageCount][pageLength + 1];

// Copies the file's lines into the page store without their line breaks
// (LF or CR LF). A short line or a missing one stays blank, a long line is
// cut at 20, so a malformed file cannot shift or overrun the pages.
struct PageStoreFiller {
    PageStoreFiller() {
        for (auto& page : pageStore) std::memset(page, ' ', pageLength);
        const char* next = reinterpret_cast<const char*>(pageTextFile);
        const char* const end = reinterpret_cast<const char*>(pageTextFile_end);
        for (size_t line = 0; line < pageCount * pageRows && next < end; ++line) {
            const char* lineEnd = std::find(next, end, '\n');
            std::string_view text(next, static_cast<size_t>(lineEnd - next));
            if (text.ends_with('\r')) text.remove_suffix(1);
            const size_t length = std::min(text.size(), size_t{pageColumns});
            std::memcpy(pageStore[line / pageRows] + (line % pageRows) * pageColumns, text.data(),
                        length);
            next = lineEnd == end ? end : lineEnd + 1;
        }
    }
} pageStoreFiller;

}  // namespace

const char* const pageTexts[pageCount] = {pageStore[0], pageStore[1], pageStore[2], pageStore[3]};
