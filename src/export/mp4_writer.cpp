/*
 * Builds an MP4's index in memory and streams the media after it. The chunk offsets inside the
 * index depend on the index's own length, so mp4Header runs header once or twice just to measure
 * it and a last time with the real offset. writeMp4 sends that result to the sink, followed by the
 * same loop bytes once per repetition. Boxes does the byte-level work, nesting boxes through a
 * stack of start positions.
 */
#include "export/mp4_writer.h"

#include <stdexcept>
#include <string_view>

namespace murafel {

namespace {

// Big-endian box writer: each box's size is filled in when it closes.
class Boxes {
  public:
    // Keeps the low byte only, which lets the wider writers pass shifted values unmasked:
    // u16(0x1234) pushes 12, then 34.
    void u8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
    void u16(std::uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(std::uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v >> 32));
        u32(static_cast<std::uint32_t>(v));
    }
    void fourcc(std::string_view code) {
        for (char c : code) u8(static_cast<std::uint8_t>(c));
    }
    void zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
    void bytes(std::span<const std::uint8_t> data) {
        out_.insert(out_.end(), data.begin(), data.end());
    }

    // Writes a zero where the size goes and remembers its position; each open needs its own close,
    // innermost first.
    void open(std::string_view type) {
        starts_.push_back(out_.size());
        u32(0);
        fourcc(type);
    }
    // A full box: version and flags after the type.
    void openFull(std::string_view type, std::uint8_t version, std::uint32_t flags) {
        open(type);
        u32(std::uint32_t(version) << 24 | (flags & 0xFFFFFF));
    }
    // Patches the innermost open box. The size counts the 8 bytes of size and type too: "pasp"
    // with its two 32-bit values closes as 16.
    void close() {
        const std::size_t start = starts_.back();
        starts_.pop_back();
        const auto size = static_cast<std::uint32_t>(out_.size() - start);
        out_[start] = static_cast<std::uint8_t>(size >> 24);
        out_[start + 1] = static_cast<std::uint8_t>(size >> 16);
        out_[start + 2] = static_cast<std::uint8_t>(size >> 8);
        out_[start + 3] = static_cast<std::uint8_t>(size);
    }
    // The identity transformation matrix of mvhd and tkhd.
    void matrix() {
        // The first two columns are 16.16 fixed point and the last is 2.30, which is why its 1.0
        // reads 0x40000000.
        const std::uint32_t m[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
        for (std::uint32_t v : m) u32(v);
    }

    std::size_t size() const { return out_.size(); }
    std::vector<std::uint8_t> take() { return std::move(out_); }

  private:
    std::vector<std::uint8_t> out_;
    std::vector<std::size_t> starts_;
};

// Summed in 64 bits, since sizes that each fit in 32 bits may not fit once added.
std::uint64_t loopBytes(const Mp4Track& track) {
    std::uint64_t total = 0;
    for (const auto& s : track.samples) total += s.size;
    return total;
}

// Everything up to the media data, with chunk offsets counted from `mdatData`, the file offset
// of the first sample.
std::vector<std::uint8_t> header(const Mp4Track& track, std::uint64_t mdatData, bool largeMdat,
                                 bool wideOffsets) {
    const std::uint64_t perLoop = loopBytes(track);
    const std::uint64_t sampleCount = std::uint64_t(track.samples.size()) * track.repeats;
    const std::uint64_t mediaDuration = sampleCount * track.sampleDuration;
    constexpr std::uint32_t kMovieTimescale = 1000;
    // Adding half the timescale rounds to the nearest millisecond: 100 samples of 1000 units at
    // 30000 give 3333.
    const std::uint64_t movieDuration =
        (mediaDuration * kMovieTimescale + track.timescale / 2) / track.timescale;

    Boxes b;
    b.open("ftyp");
    b.fourcc("isom");
    b.u32(0x200);
    for (auto brand : {"isom", "iso2", "avc1", "mp41"}) b.fourcc(brand);
    b.close();

    b.open("moov");
    b.openFull("mvhd", 0, 0);
    b.u32(0);  // creation time: none, so the same project gives the same bytes
    b.u32(0);  // modification time
    b.u32(kMovieTimescale);
    b.u32(static_cast<std::uint32_t>(movieDuration));
    b.u32(0x00010000);  // rate 1.0
    b.u16(0x0100);      // volume 1.0
    b.zeros(10);
    b.matrix();
    b.zeros(24);  // pre_defined
    b.u32(2);     // next track id
    b.close();

    b.open("trak");
    b.openFull("tkhd", 0, 0x3);  // enabled, in the movie
    b.u32(0);
    b.u32(0);
    b.u32(1);  // track id
    b.u32(0);
    // The track header counts in the movie's timescale, while "mdhd" below counts in the track's
    // own.
    b.u32(static_cast<std::uint32_t>(movieDuration));
    b.zeros(8);
    b.u16(0);  // layer
    b.u16(0);  // alternate group
    b.u16(0);  // volume: a video track
    b.u16(0);
    b.matrix();
    // 16.16 fixed point: a width of 1920 is written as 0x07800000.
    b.u32(std::uint32_t(track.width) << 16);
    b.u32(std::uint32_t(track.height) << 16);
    b.close();

    b.open("mdia");
    b.openFull("mdhd", 0, 0);
    b.u32(0);
    b.u32(0);
    b.u32(track.timescale);
    b.u32(static_cast<std::uint32_t>(mediaDuration));
    b.u16(0x55C4);  // "und"
    b.u16(0);
    b.close();
    b.openFull("hdlr", 0, 0);
    b.u32(0);
    b.fourcc("vide");
    b.zeros(12);
    for (char c : std::string_view("VideoHandler")) b.u8(static_cast<std::uint8_t>(c));
    b.u8(0);
    b.close();

    b.open("minf");
    b.openFull("vmhd", 0, 1);
    b.zeros(8);  // graphics mode and colour
    b.close();
    b.open("dinf");
    b.openFull("dref", 0, 0);
    b.u32(1);
    b.openFull("url ", 0, 1);  // the data is in this file
    b.close();
    b.close();
    b.close();

    b.open("stbl");
    b.openFull("stsd", 0, 0);
    b.u32(1);
    b.open("avc1");
    b.zeros(6);
    b.u16(1);  // data reference index
    b.zeros(16);
    b.u16(static_cast<std::uint32_t>(track.width));
    b.u16(static_cast<std::uint32_t>(track.height));
    b.u32(0x00480000);  // 72 dpi
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);     // one frame a sample
    b.zeros(32);  // compressor name
    b.u16(0x0018);
    b.u16(0xFFFF);
    b.open("avcC");
    // Byte 0 of the SPS is its NAL header and bytes 1 to 3 are copied below, hence the minimum of
    // 4.
    if (track.sps.size() < 4 || track.pps.empty())
        throw std::invalid_argument("faltan los conjuntos de parámetros de H.264");
    b.u8(1);
    b.u8(track.sps[1]);  // profile
    b.u8(track.sps[2]);  // constraints
    b.u8(track.sps[3]);  // level
    // The low two bits hold the length size minus one; they must agree with the 4-byte prefixes
    // that H264Encoder::encode writes.
    b.u8(0xFC | 3);      // lengths of 4 bytes
    // The low five bits count the SPS that follow: one.
    b.u8(0xE0 | 1);
    b.u16(static_cast<std::uint32_t>(track.sps.size()));
    b.bytes(track.sps);
    b.u8(1);
    b.u16(static_cast<std::uint32_t>(track.pps.size()));
    b.bytes(track.pps);
    b.close();
    b.open("colr");
    b.fourcc("nclx");
    b.u16(1);  // BT.709 primaries
    b.u16(1);  // BT.709 transfer
    b.u16(1);  // BT.709 matrix
    b.u8(0);   // limited range
    b.close();
    b.open("pasp");
    b.u32(1);
    b.u32(1);
    b.close();
    b.close();  // avc1
    b.close();  // stsd

    b.openFull("stts", 0, 0);
    // A single run covers all samples, because they share one duration: 90 samples played 3 times
    // make one entry of 270.
    b.u32(1);
    b.u32(static_cast<std::uint32_t>(sampleCount));
    b.u32(track.sampleDuration);
    b.close();

    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < track.samples.size(); ++i)
        if (track.samples[i].key) keys.push_back(static_cast<std::uint32_t>(i));
    b.openFull("stss", 0, 0);
    b.u32(static_cast<std::uint32_t>(keys.size() * track.repeats));
    // Sample numbers start at 1 and run on through the repetitions: with 90 samples, key 0 and 3
    // repeats, the list is 1, 91, 181.
    for (int r = 0; r < track.repeats; ++r)
        for (std::uint32_t k : keys)
            b.u32(static_cast<std::uint32_t>(r * track.samples.size() + k + 1));
    b.close();

    // One chunk per repetition of the loop.
    b.openFull("stsc", 0, 0);
    // One entry, starting at chunk 1, applies to all later chunks too, as they hold equal numbers
    // of samples.
    b.u32(1);
    b.u32(1);
    b.u32(static_cast<std::uint32_t>(track.samples.size()));
    b.u32(1);
    b.close();

    b.openFull("stsz", 0, 0);
    // A common size of 0 says that each sample's size is listed.
    b.u32(0);
    b.u32(static_cast<std::uint32_t>(sampleCount));
    for (int r = 0; r < track.repeats; ++r)
        for (const auto& s : track.samples) b.u32(s.size);
    b.close();

    if (wideOffsets) {
        b.openFull("co64", 0, 0);
        b.u32(static_cast<std::uint32_t>(track.repeats));
        // With the data at 1000 and loops of 5000 bytes, the chunks start at 1000, 6000, 11000.
        // Entries take 8 bytes here and 4 in "stco", so this choice alters the header's length.
        for (int r = 0; r < track.repeats; ++r) b.u64(mdatData + std::uint64_t(r) * perLoop);
    } else {
        b.openFull("stco", 0, 0);
        b.u32(static_cast<std::uint32_t>(track.repeats));
        for (int r = 0; r < track.repeats; ++r)
            b.u32(static_cast<std::uint32_t>(mdatData + std::uint64_t(r) * perLoop));
    }
    b.close();

    b.close();  // stbl
    b.close();  // minf
    b.close();  // mdia
    b.close();  // trak
    b.close();  // moov

    // Written by hand instead of with open and close, as the media never enters this buffer. A
    // size field of 1 announces a 64-bit size after the type, making the box header 16 bytes
    // instead of 8.
    const std::uint64_t mdatSize = (largeMdat ? 16 : 8) + perLoop * track.repeats;
    if (largeMdat) {
        b.u32(1);
        b.fourcc("mdat");
        b.u64(mdatSize);
    } else {
        b.u32(static_cast<std::uint32_t>(mdatSize));
        b.fourcc("mdat");
    }
    return b.take();
}

}  // namespace

std::vector<std::uint8_t> mp4Header(const Mp4Track& track) {
    if (track.samples.empty() || track.repeats < 1 || track.timescale == 0)
        throw std::invalid_argument("un MP4 necesita al menos una muestra");
    const std::uint64_t media = loopBytes(track) * track.repeats;
    // The box's size includes its 8-byte header, so 4294967287 bytes of media still fit the short
    // form and one more does not.
    const bool largeMdat = media + 8 > 0xFFFFFFFFull;
    // The index's size does not depend on the offsets' values, only on their width: measure
    // it once with offsets of zero, then write it for real.
    const std::size_t headerSize = header(track, 0, largeMdat, largeMdat).size();
    const bool wide = headerSize + media > 0xFFFFFFFFull;
    // Measured again only when the media alone fits in 32 bits but the header pushes the file's
    // end past them; the wider offsets then add 4 bytes per repetition. A large "mdat" already
    // implies wide offsets.
    const std::size_t sized =
        wide == largeMdat ? headerSize : header(track, 0, largeMdat, wide).size();
    return header(track, sized, largeMdat, wide);
}

void writeMp4(const Mp4Track& track, std::span<const std::uint8_t> loop, const Mp4Sink& sink,
              const std::function<void(int)>& onRepeat) {
    // Checked before anything reaches the sink, since a loop of another length would put every
    // later chunk offset out of place.
    if (loop.size() != loopBytes(track))
        throw std::invalid_argument("las muestras no suman los bytes del bucle");
    sink(mp4Header(track));
    for (int r = 0; r < track.repeats; ++r) {
        sink(loop);
        // Reports finished repetitions, counting from 1, after the sink has returned.
        if (onRepeat) onRepeat(r + 1);
    }
}

}  // namespace murafel
