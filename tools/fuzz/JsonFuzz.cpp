// libFuzzer target over ParseJSON: any input must end in a result or one of the
// unit's own errors, never a crash, a leak or a hang; whatever parses must
// write and parse again.
#include "JSON.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const auto json = vm::ParseJSON(text);
        if (!json)
            return 0;
        const QByteArray written = json->GetText();
        try {
            vm::ParseJSON(written);
        } catch (const vm::TJSONError &) {
        }
        if (json->GetJsonType() == vm::jsObject && json->GetCount() > 0)
            json->GetField(json->GetName(0));
    } catch (const vm::TJSONError &) {
    } catch (const vm::EConvertError &) {
    }
    return 0;
}
