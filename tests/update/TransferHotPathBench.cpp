// Times the per-byte path of a whole image: one write, one check-value update
// with its field read, store and read back, against trivial targets.
// A benchmark, not a test: it prints and asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>

#include "update/Protocol.h"
#include "update/Transfer.h"

int main()
{
    using Clock = std::chrono::steady_clock;
    korv::delivery::switchOn();
    korv::RequestQueue requests;
    korv::Transfer transfer(requests, korv::ImageStore(std::vector<std::uint8_t>(korv::protocol::kImageBytes, 0xA5)),
                            [](std::chrono::milliseconds, korv::ReplyTimer::Tick) { return nullptr; });
    std::string field = "FFFF";
    std::size_t written = 0;
    transfer.dataInput(korv::TransferDataInput::CheckValueField).connect([&] { return korv::TData(field); });
    transfer.event(korv::TransferEvent::CheckValueText).connect([&](korv::TData v) { field = v.toText(); });
    transfer.event(korv::TransferEvent::Send).connect([&](korv::TData v) { written += v.toText().size(); });

    for (int run = 0; run < 5; ++run) {
        written = 0;
        const auto begin = Clock::now();
        for (int block = 0; block < korv::protocol::kBlocks; ++block)
            transfer.onInput(korv::TransferInput::Start, korv::TData(std::int32_t{0}));
        const auto took = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        std::printf("%zu per-byte steps: %.1f ms (%.0f ns per byte)\n", written, took,
                    took * 1e6 / static_cast<double>(written));
    }
}
