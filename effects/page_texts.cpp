#include "effects/page_texts.h"

#include <cstddef>
#include <cstring>

#include "effects/text_pages.h"

// resources/pages.txt, linked in by the build: 80 lines of 20 characters,
// each ending in a line break; line l is row l % 20 of page l / 20.
extern "C" const unsigned char pageTextFile[], pageTextFile_end[];

namespace {

constexpr size_t lineStride = pageColumns + 1;

char pageStore[pageCount][pageLength + 1];

// Copies the file's lines into the page store, dropping the line breaks.
// Whatever the file lacks stays blank, so a short file cannot be read past.
struct PageStoreFiller {
    PageStoreFiller() {
        const size_t size = static_cast<size_t>(pageTextFile_end - pageTextFile);
        for (auto& page : pageStore) std::memset(page, ' ', pageLength);
        for (int page = 0; page < pageCount; ++page) {
            for (int row = 0; row < pageRows; ++row) {
                const size_t start = static_cast<size_t>(page * pageRows + row) * lineStride;
                if (start + pageColumns > size) return;
                std::memcpy(pageStore[page] + row * pageColumns, pageTextFile + start, pageColumns);
            }
        }
    }
} pageStoreFiller;

}  // namespace

const char* const pageTexts[pageCount] = {pageStore[0], pageStore[1], pageStore[2], pageStore[3]};
