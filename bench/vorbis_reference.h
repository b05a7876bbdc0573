/*
 * Turns 16-bit stereo samples into Ogg Vorbis bytes in memory and back again. Encoding passes the
 * samples through libvorbis's analysis and bitrate stages, whose packets an Ogg stream gathers
 * into pages that are appended to the result. Decoding lets libvorbisfile pull the bytes through
 * callbacks that share one read position. Both directions throw std::runtime_error if the library
 * refuses the setup.
 */
#pragma once
// Vorbis, the reference codec of the audio measurements: libvorbisenc at a VBR quality on
// 16-bit stereo at 44,100 Hz into an Ogg stream in memory, and libvorbisfile to decode it.
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace dustup::bench {

// quality: libvorbis's -0.1..1 scale (q4 = 0.4).
inline std::vector<uint8_t> vorbisEncode(const int16_t* stereo, int32_t frames, float quality) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, 44100, quality) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_page og;
  ogg_packet op, header, comments, codebooks;
  auto page = [&] { out.insert(out.end(), og.header, og.header + og.header_len);
                    out.insert(out.end(), og.body, og.body + og.body_len); };
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  // The three header packets must come first, in this order; the flush after them ends their page,
  // so audio starts on a fresh one.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og) != 0) page();
  // Must run after each vorbis_analysis_wrote to take out the blocks that are ready. The null
  // packet leaves each result to the bitrate manager, which hands out the packets. A partly filled
  // page stays in the stream until the last flush.
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) page();
      }
    }
  };
  for (int32_t first = 0; first < frames; first += 1024) {
    // 2500 frames go in as 1024, 1024 and 452.
    const int n = std::min<int32_t>(1024, frames - first);
    float** buffer = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; i++) {
      buffer[0][i] = stereo[2 * (first + i)] / 32768.0f;
      buffer[1][i] = stereo[2 * (first + i) + 1] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // A count of zero marks the end of input, so the second drain gets the remaining blocks and the
  // end-of-stream packet.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og) != 0) page();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Decodes a whole Ogg Vorbis stream from memory to interleaved 16-bit stereo.
class tVorbisMemoryDecoder {
 public:
  explicit tVorbisMemoryDecoder(const std::vector<uint8_t>& data) : data(data) {}

  std::vector<int16_t> decode() {
    position = 0;
    OggVorbis_File vf;
    // No close callback, since the bytes belong to the caller.
    ov_callbacks callbacks = {read, seek, nullptr, tell};
    if (ov_open_callbacks(this, &vf, nullptr, 0, callbacks) != 0) throw std::runtime_error("ov_open_callbacks");
    std::vector<int16_t> pcm;
    char buffer[8192];
    int section = 0;
    for (;;) {
      // Asks for little-endian, 2-byte, signed samples; n counts bytes, not samples.
      long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
      if (n <= 0) break;
      const size_t at = pcm.size();
      pcm.resize(at + size_t(n) / 2);
      std::memcpy(pcm.data() + at, buffer, size_t(n));
    }
    ov_clear(&vf);
    return pcm;
  }

 private:
  // Not a copy: the vector must outlive the decoder.
  const std::vector<uint8_t>& data;
  size_t position = 0;

  static size_t read(void* ptr, size_t size, size_t count, void* self) {
    auto* d = static_cast<tVorbisMemoryDecoder*>(self);
    // Clamped to what is left, so at the end it returns 0, which libvorbisfile takes as end of
    // file.
    const size_t n = std::min(size * count, d->data.size() - d->position);
    std::memcpy(ptr, d->data.data() + d->position, n);
    d->position += n;
    return size ? n / size : 0;
  }
  static int seek(void* self, ogg_int64_t offset, int whence) {
    auto* d = static_cast<tVorbisMemoryDecoder*>(self);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(d->position) : int64_t(d->data.size());
    // The end itself is a valid target: SEEK_END with offset 0 lets tell report the length.
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(d->data.size())) return -1;
    d->position = size_t(to);
    return 0;
  }
  static long tell(void* self) { return long(static_cast<tVorbisMemoryDecoder*>(self)->position); }
};

}  // namespace dustup::bench
