// NEON: the sixteen-byte operations for ARM, always there on 64-bit ARM
// and on most 32-bit boards.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simd/block_bytes.h"

// On 32-bit ARM the compiler assumes no NEON: these functions are compiled
// for it all the same, and are called only from a function compiled for it
// (ZELKTRACE_NEON_STEP) once the machine is known to have it. Such a
// function is flattened, so that they are inlined into it.
#ifdef __ARM_NEON
#define ZELKTRACE_NEON_INLINE [[gnu::always_inline]] static
#else
#include <asm/hwcap.h>  // HWCAP_NEON
#include <sys/auxv.h>
#pragma GCC push_options
#pragma GCC target("fpu=neon")
#define ZELKTRACE_NEON_INLINE static
#define ZELKTRACE_NEON_STEP [[gnu::target("fpu=neon"), gnu::flatten]]
#endif
#include <arm_neon.h>

namespace simd {

// The operations of sse2.h, for NEON. Loads and stores go through vld1 and
// vst1 on bytes, which take any alignment (a pointer to a wider type would
// promise an alignment the report's bytes do not have).
struct Neon {
  using Bytes = uint8x16_t;

  ZELKTRACE_NEON_INLINE Bytes load(const void *p) { return vld1q_u8(static_cast<const std::uint8_t *>(p)); }
  ZELKTRACE_NEON_INLINE void store(void *p, Bytes bytes) { vst1q_u8(static_cast<std::uint8_t *>(p), bytes); }
  ZELKTRACE_NEON_INLINE Bytes loadHalves(const void *first, const void *second) {
    return vcombine_u8(vld1_u8(static_cast<const std::uint8_t *>(first)),
                       vld1_u8(static_cast<const std::uint8_t *>(second)));
  }
  ZELKTRACE_NEON_INLINE void storeHalves(void *first, void *second, Bytes bytes) {
    vst1_u8(static_cast<std::uint8_t *>(first), vget_low_u8(bytes));
    vst1_u8(static_cast<std::uint8_t *>(second), vget_high_u8(bytes));
  }
  ZELKTRACE_NEON_INLINE Bytes loadQuarters(const void *first, const void *second) {
    std::uint32_t a;
    std::uint32_t b;
    std::memcpy(&a, first, 4);
    std::memcpy(&b, second, 4);
    return vcombine_u8(vcreate_u8(std::uint64_t{a} | std::uint64_t{b} << 32), vdup_n_u8(0));
  }
  ZELKTRACE_NEON_INLINE void storeQuarters(void *first, void *second, Bytes bytes) {
    const uint32x2_t words = vreinterpret_u32_u8(vget_low_u8(bytes));
    const std::uint32_t a = vget_lane_u32(words, 0);
    const std::uint32_t b = vget_lane_u32(words, 1);
    std::memcpy(first, &a, 4);
    std::memcpy(second, &b, 4);
  }

  // Control bytes (below space but TAB, and DEL) become '.' in one select.
  ZELKTRACE_NEON_INLINE Bytes shown(Bytes bytes) {
    const uint8x16_t belowSpace = vcltq_u8(bytes, vdupq_n_u8(0x20));
    const uint8x16_t tab = vceqq_u8(bytes, vdupq_n_u8('\t'));
    const uint8x16_t control = vorrq_u8(vbicq_u8(belowSpace, tab), vceqq_u8(bytes, vdupq_n_u8(0x7F)));
    return vbslq_u8(control, vdupq_n_u8('.'), bytes);
  }

  ZELKTRACE_NEON_INLINE bool hasControl(Bytes bytes) {
    const uint8x16_t control = vorrq_u8(vcltq_u8(bytes, vdupq_n_u8(0x20)), vceqq_u8(bytes, vdupq_n_u8(0x7F)));
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(control), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0) != 0;
  }
  ZELKTRACE_NEON_INLINE Bytes shownRaw(Bytes bytes, Bytes next) {
    const uint8x16_t belowSpace = vcltq_u8(bytes, vdupq_n_u8(0x20));
    const uint8x16_t lineEnd = vorrq_u8(vceqq_u8(bytes, vdupq_n_u8('\n')),
                                        vandq_u8(vceqq_u8(bytes, vdupq_n_u8('\r')), vceqq_u8(next, vdupq_n_u8('\n'))));
    const uint8x16_t kept = vorrq_u8(vceqq_u8(bytes, vdupq_n_u8('\t')), lineEnd);
    const uint8x16_t control = vorrq_u8(vbicq_u8(belowSpace, kept), vceqq_u8(bytes, vdupq_n_u8(0x7F)));
    return vbslq_u8(control, vdupq_n_u8('.'), bytes);
  }

  // Where the first NUL byte stands, 16 when none. NEON has no movemask:
  // each byte's comparison is narrowed to four bits (shifting each 16-bit
  // pair right by four keeps a nibble of each).
  ZELKTRACE_NEON_INLINE unsigned firstNul(Bytes bytes) {
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(vceqq_u8(bytes, vdupq_n_u8(0))), 4);
    return trailingZeros(vget_lane_u64(vreinterpret_u64_u8(nibbles), 0)) / 4;
  }

  using BlockMasks = WordBlockMasks;

  // Copies the block and classifies it: each comparison keeps one weight
  // of 1 to 128 in each byte, and pairwise additions sum eight bytes' into
  // one byte of the word, the quotes and the specials of all four lanes in
  // one tree of additions.
  ZELKTRACE_NEON_INLINE BlockMasks classifyBlock(const unsigned char *p, char *out) {
    const uint8x16_t quoteByte = vdupq_n_u8('"');
    const uint8x16_t caseBit = vdupq_n_u8(0x20);
    const uint8x16_t firstSpecial = vdupq_n_u8('{');
    const uint8x16_t lastSpecial = vdupq_n_u8(2);
    static constexpr std::uint8_t WeightBytes[Lane] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weights = vld1q_u8(WeightBytes);
    struct Matches {
      uint8x16_t quotes;
      uint8x16_t specials;
    };
    const auto lane = [&](unsigned at) {
      const uint8x16_t bytes = load(p + Lane * at);
      store(out + Lane * at, bytes);
      const uint8x16_t distance = vsubq_u8(vorrq_u8(bytes, caseBit), firstSpecial);
      return Matches{vandq_u8(vceqq_u8(bytes, quoteByte), weights),
                     vandq_u8(vcleq_u8(vminq_u8(distance, bytes), lastSpecial), weights)};
    };
    // Each lane's values named, so that all stay in registers.
    const Matches l0 = lane(0);
    const Matches l1 = lane(1);
    const Matches l2 = lane(2);
    const Matches l3 = lane(3);
#ifdef __aarch64__
    const uint8x16_t q = vpaddq_u8(vpaddq_u8(l0.quotes, l1.quotes), vpaddq_u8(l2.quotes, l3.quotes));
    const uint8x16_t s = vpaddq_u8(vpaddq_u8(l0.specials, l1.specials), vpaddq_u8(l2.specials, l3.specials));
    const uint64x2_t both = vreinterpretq_u64_u8(vpaddq_u8(q, s));
    return {vgetq_lane_u64(both, 0), vgetq_lane_u64(both, 1)};
#else
    // 32-bit NEON adds pairs within eight-byte halves only.
    const auto halves = [](uint8x16_t matches) { return vpadd_u8(vget_low_u8(matches), vget_high_u8(matches)); };
    const uint8x8_t q =
        vpadd_u8(vpadd_u8(halves(l0.quotes), halves(l1.quotes)), vpadd_u8(halves(l2.quotes), halves(l3.quotes)));
    const uint8x8_t s = vpadd_u8(vpadd_u8(halves(l0.specials), halves(l1.specials)),
                                 vpadd_u8(halves(l2.specials), halves(l3.specials)));
    return {vget_lane_u64(vreinterpret_u64_u8(q), 0), vget_lane_u64(vreinterpret_u64_u8(s), 0)};
#endif
  }

  using Offsets = uint16x8_t;
  ZELKTRACE_NEON_INLINE Offsets offsets(std::size_t offset) { return vdupq_n_u16(static_cast<std::uint16_t>(offset)); }
  ZELKTRACE_NEON_INLINE Offsets advance(Offsets offset, std::size_t by) {
    return vaddq_u16(offset, vdupq_n_u16(static_cast<std::uint16_t>(by)));
  }
  ZELKTRACE_NEON_INLINE void storePlaces(std::uint16_t *noted, const std::uint8_t *places, Offsets offset) {
    vst1q_u16(noted, vaddq_u16(vmovl_u8(vld1_u8(places)), offset));
  }
};

#ifndef __ARM_NEON
#pragma GCC pop_options

// Whether the framing takes NEON: whether the kernel says this machine has
// it, read once at start-up; tests may turn it off to compare the portable
// step.
namespace neon_choice {
inline bool inUse = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
}
inline bool neonInUse() { return neon_choice::inUse; }
inline void useNeon(bool on) { neon_choice::inUse = on && (getauxval(AT_HWCAP) & HWCAP_NEON) != 0; }
#endif

}  // namespace simd
