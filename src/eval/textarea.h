// The two output forms and the append rule that every renderer shares.
#pragma once

#include <cstdarg>
#include <cstdio>

// A text area being filled: the write position and the room left there, the
// terminator's byte included. A piece is formatted whole and appended only if
// its length is less than the room; otherwise it is dropped whole.
struct TextArea {
    char *pos;
    int room;
};

// Append one formatted piece under the append rule. Gives the characters
// appended (0 when the piece was dropped).
int AppendPiece(TextArea &area, const char *format, ...) __attribute__((format(printf, 2, 3)));
int AppendPieceV(TextArea &area, const char *format, va_list args);

// One output target: standard output (console form) when area is null, else
// the text area (text form).
int Emit(TextArea *area, const char *format, ...) __attribute__((format(printf, 2, 3)));
