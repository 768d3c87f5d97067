// PlatTextStreamLinux.cpp: the text-mode reading stream over the C
// library's custom streams (fopencookie).
#include <stdio.h>

#include <new>

#include "platform/PlatFdPosix.h"

namespace {

// Wraps a raw stream in a second FILE whose reads turn CR LF into LF, while writes pass through
// unchanged. The C library calls the Text functions with the TextReader as cookie, which carries a
// held CR from one read to the next.
struct TextReader {
    FILE* raw;
    bool pendingCr;  // a CR was the last byte of the previous chunk
};

ssize_t TextRead(void* cookie, char* buf, size_t size)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    size_t out = 0;
    while (out < size) {
        int c = getc(r->raw);
        if (c == EOF) {
            // A lone CR that ends the file is still delivered; the next pass meets EOF again and
            // stops.
            if (r->pendingCr) {
                r->pendingCr = false;
                buf[out++] = '\r';
                continue;
            }
            break;
        }
        if (r->pendingCr) {
            r->pendingCr = false;
            if (c != '\n') {
                buf[out++] = '\r';
                if (out == size) {
                    // With size 1, CR then X fills the buffer with the CR, so X goes back for the
                    // next read.
                    ungetc(c, r->raw);
                    break;
                }
            }
        }
        if (c == '\r') {
            r->pendingCr = true;
            continue;
        }
        buf[out++] = static_cast<char>(c);
    }
    if (out == 0 && ferror(r->raw)) return -1;
    return static_cast<ssize_t>(out);
}

ssize_t TextWrite(void* cookie, const char* buf, size_t size)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    size_t n = fwrite(buf, 1, size, r->raw);
    return n == 0 && size != 0 ? -1 : static_cast<ssize_t>(n);
}

int TextSeek(void* cookie, off64_t* pos, int whence)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    // A held CR belongs to the old position and would otherwise surface at the new one.
    r->pendingCr = false;
    if (fseeko(r->raw, *pos, whence) != 0) return -1;
    *pos = ftello(r->raw);
    return 0;
}

int TextClose(void* cookie)
{
    TextReader* r = static_cast<TextReader*>(cookie);
    int rc = fclose(r->raw);
    delete r;
    return rc;
}

}  // namespace

// Owns raw from the call on: failure closes it here, success leaves that to TextClose.
FILE* PlatFd_TextReader(FILE* raw, const char* szMode)
{
    TextReader* r = new (std::nothrow) TextReader{raw, false};
    if (!r) {
        fclose(raw);
        return nullptr;
    }
    cookie_io_functions_t io{TextRead, TextWrite, TextSeek, TextClose};
    FILE* text = fopencookie(r, szMode, io);
    if (!text) {
        fclose(raw);
        delete r;
        return nullptr;
    }
    return text;
}
