#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "link/Elements.h"
#include "update/IdentificationPorts.h"

namespace korv {

// Device identification: asks the device who it is (the identity request)
// and judges each received text until one starts with the identity word.
// Its ports are named in IdentificationPorts.h.
class TClassMultiElementEx_24E88F0
    : public TypedSubScheme<IdentificationInput, IdentificationEvent, NoPort, IdentificationValueOutput> {
public:
    void onInput(IdentificationInput k, const TData& value) override;
    TData value(IdentificationValueOutput k) const override;

private:
    void openResult(const TData& result) const;
    void received(const std::string& text);

    // Written while a received text is handled, read by the routing of
    // received text: both on the reader thread, but readable from anywhere.
    std::atomic<std::int32_t> identified_{kNotIdentified};
};

using Identification = TClassMultiElementEx_24E88F0;

// The first three words of a reply: each word ends at the first space before
// the first zero byte, and the last word found takes the rest of the text.
struct ReplyWords {
    std::string_view first, second, third;
};
ReplyWords replyWords(std::string_view text);

// The device line: "%1" becomes word 2, then "%2" (also one inside word 2)
// becomes word 3, each only where no decimal digit follows; then bytes 01 are
// dropped and zero bytes shown as "%".
std::string deviceLine(std::string_view word2, std::string_view word3);

}  // namespace korv
