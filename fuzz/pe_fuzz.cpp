// Feeds arbitrary bytes to the PE image checks, as a damaged or hostile
// extension module or control module would reach them: the whole check, then
// on an image that lays out, the export and resource look-ups the loader
// makes on a mapped module. Any bytes must give a result, never a crash, and
// the check must agree with the steps it is made of.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pe/pe_image.h"

namespace {

// Keeps the laid-out copy within the fuzzer's allocation limit.
constexpr size_t kMaxImage = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarn::pe;
    const ImageError checked = checkImage(data, size, kMaxImage);

    Headers h;
    const ImageError headers = readHeaders(data, size, h);
    // The whole check fails first where the headers do, and past them only
    // on what the laid-out image holds.
    if (headers != ImageError::None && checked != headers)
        std::abort();
    if (headers == ImageError::None &&
        !(checked == ImageError::None || checked == ImageError::TooLarge || checked == ImageError::BadRelocation ||
          checked == ImageError::BadImport || checked == ImageError::BadEntryPoint))
        std::abort();
    if (headers != ImageError::None || h.optional.SizeOfImage > kMaxImage)
        return 0;
    std::vector<std::uint8_t> base(h.optional.SizeOfImage);
    if (layOut(data, size, h, base.data()) != ImageError::None)
        std::abort(); // readHeaders has vouched for every section
    const std::optional<std::uint32_t> run = findExport(base.data(), base.size(), h.directory(kExportDirectory), "run");
    if (run && *run >= base.size())
        std::abort();
    ResourceKey type;
    type.id = 10;
    ResourceKey name;
    name.byId = false;
    name.match = [](std::u16string_view n) { return n == u"BIN"; };
    const auto found = findResource(base.data(), base.size(), h.directory(kResourceDirectory), type, name, 1033);
    if (found && !fits(found->offset, found->size, base.size()))
        std::abort();
    return 0;
}
