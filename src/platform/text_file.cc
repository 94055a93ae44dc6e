// Placeholder until this piece is written.
#include "platform/text_file.h"
namespace tavrimex {
// FailIo decides by the mode: kChecked throws RunEnd with 2, any other mode leaves 2 in
// pending_io_error and returns.
void TextFile::Reset(IoMode m) { platform_.FailIo(2, m); }
void TextFile::Rewrite(IoMode m) { platform_.FailIo(5, m); }
void TextFile::Append(IoMode m) { platform_.FailIo(5, m); }
void TextFile::Close(IoMode m) { platform_.FailIo(103, m); }
void TextFile::Erase(IoMode m) { platform_.FailIo(2, m); }
std::string TextFile::ReadLine(IoMode, std::size_t) { return {}; }
// True from the start, so a loop that reads until Eof ends before its first ReadLine.
bool TextFile::Eof(IoMode) { return true; }
void TextFile::Write(std::string_view, IoMode) {}
void TextFile::WriteLine(std::string_view, IoMode) {}
void TextFile::Sync(IoMode) {}
}  // namespace tavrimex
