// Fuzzes the key decoder with arbitrary bytes cut into arbitrary blocks. Checks that it
// never crashes or stalls, that every byte is used once the caller gives up waiting,
// and that the keys do not depend on where the blocks were cut.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "keys.h"

namespace {

using console::Encoding;
using console::Key;
using console::KeyDecoder;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "key decoder: %s\n", what);
    std::abort();
  }
}

// Takes the keys there are; each takes at least one byte, so there are never more
// keys than bytes fed.
void Drain(KeyDecoder& decoder, std::vector<Key>& keys, std::size_t fed) {
  Key key;
  while (decoder.Next(key)) {
    keys.push_back(key);
    Check(keys.size() <= fed, "more keys than bytes");
  }
}

void Finish(KeyDecoder& decoder, std::vector<Key>& keys, std::size_t fed) {
  Drain(decoder, keys, fed);
  decoder.Expire();
  Drain(decoder, keys, fed);
  Check(decoder.Empty(), "bytes left after Expire()");
  Check(!decoder.Incomplete(), "still incomplete after Expire()");
}

// Small generator for the cut points, seeded from the input.
struct Cuts {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Encoding encoding = (data[0] & 1) ? Encoding::Cp866 : Encoding::Utf8;
  Cuts cuts{static_cast<std::uint32_t>(data[0] | (data[1] << 8))};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  // All at once.
  std::vector<Key> whole;
  {
    KeyDecoder decoder(encoding);
    decoder.Feed(bytes);
    Finish(decoder, whole, bytes.size());
  }

  // One byte at a time, with the wait asked about after each.
  std::vector<Key> bytewise;
  {
    KeyDecoder decoder(encoding);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      decoder.Feed(bytes.substr(i, 1));
      Drain(decoder, bytewise, i + 1);
      Key key;
      if (!decoder.Incomplete()) Check(!decoder.Next(key), "a key behind a complete head");
    }
    Finish(decoder, bytewise, bytes.size());
  }
  Check(bytewise == whole, "byte by byte differs from all at once");

  // Blocks of random sizes, the keys taken only now and then.
  std::vector<Key> blocks;
  {
    KeyDecoder decoder(encoding);
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::uint32_t r = cuts.Next();
      std::size_t length = (r & 7) == 0 ? r % 5000 : 1 + r % 40;
      std::string_view block = bytes.substr(at, length);
      decoder.Feed(block);
      at += block.size();
      if ((r >> 4) % 3 != 0) Drain(decoder, blocks, at);
    }
    Finish(decoder, blocks, bytes.size());
  }
  Check(blocks == whole, "random blocks differ from all at once");
  return 0;
}
