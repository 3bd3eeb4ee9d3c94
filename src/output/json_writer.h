// A small streaming JSON writer with the one layout every zandrel document
// uses: each member and element on its own line, two spaces of indentation
// per level, "[]" and "{}" for empty containers on the line of their key,
// minimal string escapes, and no line break after the closing bracket.
//
// Usage: call the writer in document order, e.g.
//
//   JsonWriter w;
//   w.begin_object();
//   w.key("requirementCount");
//   w.number(3);
//   w.key("findings");
//   w.begin_array();
//   write_finding_json(w, finding);  // output.h
//   w.end_array();
//   w.end_object();
//   std::string text = w.take();
//
// Calls out of order (a value in an object without its key, a key in an
// array, closing the wrong container, a second top-level value, taking an
// unfinished document) are bugs in the caller and stop the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/text_sink.h"

namespace zandrel {

// The escape sequence a JSON string uses for the byte `c` when `c` is a
// quotation mark, a backslash or below 0x20 (as JsonWriter::string writes
// it, built in `buf` when it is "\u00xx"); an empty view for any other byte.
std::string_view json_escape(unsigned char c, char (&buf)[6]);

class JsonWriter {
 public:
  // A writer that builds the document text.
  JsonWriter();

  // A writer that hands the document to `sink` in pieces of up to about
  // 64 KiB as it is written, the last one by `finish`, so that a large
  // document never sits in memory whole. `take` is not for such a writer.
  explicit JsonWriter(TextSink sink);

  ~JsonWriter();
  JsonWriter(JsonWriter&&) noexcept;
  JsonWriter& operator=(JsonWriter&&) noexcept;

  // A writer that builds the document in the compact layout of data embedded
  // in an HTML page's script element: no line breaks or indentation, no
  // space after a key's colon, and "<" written as \u003c so that the text
  // can never close the element.
  static JsonWriter compact_for_script();

  // A writer that writes nothing and only counts the bytes the same calls
  // would produce. Run a document through it first to `reserve` the exact
  // size before writing a large one.
  static JsonWriter size_only();

  // Reserves room for `bytes` bytes of output.
  void reserve(size_t bytes);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // The name of the next object member; the member's value follows.
  void key(std::string_view name);

  // A string value. Quotation mark, backslash and the characters below 0x20
  // are escaped ("\b", "\f", "\n", "\r", "\t", otherwise "\u00xx" in lower
  // case); every other byte, "/" and non-ASCII included, is copied as it is.
  void string(std::string_view value);

  // A decimal integer value.
  void number(uint64_t value);
  void signed_number(int64_t value);

  // true or false.
  void boolean(bool value);

  // Bytes written (or counted) so far.
  size_t size() const { return counted_ + used_; }

  // True once one complete top-level value has been written.
  bool done() const { return done_; }

  // Moves the finished document out. The writer must be done and must not
  // be a size-only writer.
  std::string take();

  // Hands what is still buffered to the sink. The writer must be done and
  // must have been made with a sink.
  void finish();

 private:
  struct Frame {
    bool object;
    bool empty;
  };

  void put(std::string_view text) {
    if (text.size() <= CHUNK - used_) {
      // An empty view may hold no pointer at all, which memcpy must not see.
      if (!text.empty()) std::memcpy(chunk_.get() + used_, text.data(), text.size());
      used_ += text.size();
    } else {
      put_slow(text);
    }
  }
  void put(char c) {
    if (used_ == CHUNK) flush();
    chunk_[used_++] = c;
  }
  void put_slow(std::string_view text);
  // Moves the buffered bytes to their destination and empties the buffer.
  void flush();
  void put_newline_indent(size_t depth);
  void put_quoted(std::string_view text);
  void before_value();
  void after_value();
  void begin(bool object);
  void end(bool object);

  static constexpr size_t CHUNK = 64 * 1024;

  std::unique_ptr<char[]> chunk_;  // the bytes not yet flushed
  size_t used_ = 0;
  std::string out_;  // the document so far, when building one
  TextSink sink_;    // where the pieces go, when streaming
  std::vector<Frame> stack_;
  size_t counted_ = 0;  // bytes flushed (or counted) so far
  bool counting_ = false;
  bool compact_ = false;  // the layout of compact_for_script
  bool after_key_ = false;
  bool done_ = false;
};

}  // namespace zandrel
