/*
 * Writes formatted pieces into a text area or to standard output. AppendPiece and Emit only gather
 * the arguments; AppendPieceV does the measuring, the copying and the moving of pos and room.
 */
#include "src/eval/textarea.h"

#include <cstring>

int AppendPieceV(TextArea &area, const char *format, va_list args) {
    // Format whole first: a piece is never cut.
    char small[1024];
    va_list copy;
    // vsnprintf uses its va_list up, so the first pass takes a copy and leaves args for the long
    // case.
    va_copy(copy, args);
    int length = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0 || length >= area.room) return 0;
    if (length < static_cast<int>(sizeof small)) {
        memcpy(area.pos, small, length + 1);
    } else {
        vsnprintf(area.pos, length + 1, format, args);
    }
    area.pos += length;
    area.room -= length;
    return length;
}

int AppendPiece(TextArea &area, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = AppendPieceV(area, format, args);
    va_end(args);
    return n;
}

int Emit(TextArea *area, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = area ? AppendPieceV(*area, format, args) : vprintf(format, args);
    va_end(args);
    return n;
}
