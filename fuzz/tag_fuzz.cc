// Feeds arbitrary comment regions to the token finder and classifier and
// checks what must hold for any input: tokens are tag-shaped views inside the
// region, in order, and a valid tag has a known stage and a well-formed id.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zandrel/check.h"
#include "zandrel/tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zandrel::StageSet stages = [] {
    zandrel::StageSet set = zandrel::builtin_stage_set();
    set.insert("qc");
    return set;
  }();
  const std::string_view region(reinterpret_cast<const char*>(data), size);
  const char* previous_end = region.data();
  for (std::string_view token : zandrel::find_tag_tokens(region)) {
    // Each token starts after the previous one's end and its "]" lies inside
    // the region.
    ZANDREL_CHECK(
        token.data() > previous_end && token.data() + token.size() < region.data() + region.size(),
        "token outside its region or out of order");
    ZANDREL_CHECK(token.data()[-1] == '[' && token.data()[token.size()] == ']',
                  "token not enclosed by brackets");
    ZANDREL_CHECK(token.find_first_of("[]") == std::string_view::npos,
                  "token holds a bracket: not the innermost pair");
    ZANDREL_CHECK(zandrel::is_tag_shaped(token), "token is not tag-shaped");
    previous_end = token.data() + token.size();
    const zandrel::TagClass tag = zandrel::classify_tag(token, stages);
    if (const auto* valid = std::get_if<zandrel::ValidTag>(&tag)) {
      ZANDREL_CHECK(stages.contains(valid->stage), "valid tag with an unknown stage");
      ZANDREL_CHECK(zandrel::is_valid_req_id(valid->id), "valid tag with a malformed id");
      ZANDREL_CHECK(valid->stage + "->" + valid->id == token, "valid tag does not spell its token");
    }
  }
  // The whole input as a token and as an id must not crash either.
  (void)zandrel::classify_tag(region, stages);
  (void)zandrel::is_valid_req_id(region);
  return 0;
}
