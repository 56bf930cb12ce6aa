// libvformat over any bytes through our reader: no crash, and every card read gives text that is
// valid UTF-8 (what the add request carries).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Common/TextConversion.h"
#include "phonebook/model/VCardImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<VCardContact> cards;
    ReadVCards(std::string_view(reinterpret_cast<const char*>(data), size), cards);
    for (const VCardContact& card : cards) {
        for (const std::string* text : {&card.name, &card.email, &card.mobile, &card.home, &card.business}) {
            if (!IsValidUtf8(*text)) {
                std::abort();
            }
        }
    }
    return 0;
}
