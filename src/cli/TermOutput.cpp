// Standard output and the process's end: what couldn't be written is told, once, wherever the
// process ends (the entry point and the fatal exit).
#include "cli/Term.hpp"
#include "platform/Text.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hushmark::Term {

namespace {

// Writes all of it to the descriptor, again after an interruption: 0, or the error that stopped it.
int writeAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return count < 0 ? errno : EIO;
        done += static_cast<size_t>(count);
    }
    return 0;
}

// Standard output's writer: buffered as C's stdio buffers it (line by line on a terminal), safe from
// several threads, and it keeps the first error instead of failing the stream, so a command goes on
// to its end (an apply still applies and journals) and the process's end tells it.
class Writer : public std::streambuf {
public:
    explicit Writer(bool closed) : closed_(closed), byLine_(::isatty(1) == 1) {}

    int error() {
        const std::lock_guard hold(lock_);
        return error_;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char character = traits_type::to_char_type(c);
        xsputn(&character, 1);
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const std::lock_guard hold(lock_);
        pending_.append(text, static_cast<size_t>(count));
        const bool line = byLine_ && std::memchr(text, '\n', static_cast<size_t>(count)) != nullptr;
        if (line || pending_.size() >= 4096) writePending();
        return count;
    }

    int sync() override {
        const std::lock_guard hold(lock_);
        writePending();
        return 0;
    }

private:
    // After the first error nothing more is written: the rest would only fail the same way.
    void writePending() {
        if (!pending_.empty() && closed_ && error_ == 0) error_ = EBADF;
        if (error_ == 0) error_ = writeAll(1, pending_);
        pending_.clear();
    }

    std::mutex lock_;
    std::string pending_;
    int error_ = 0;
    const bool closed_;
    const bool byLine_;
};

Writer* writer = nullptr;
bool told = false;

// "error: " and the message on standard error, in one write.
void writeError(const std::string& message) {
    writeAll(2, styled("error: ", Style::red, errColor()) + message + '\n');
}

} // namespace

void holdOutput() {
    bool outputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: the lower ones are held already.
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
        outputClosed = outputClosed || fd == 1;
    }
    // Never destroyed: the stream is flushed once more when the process ends.
    if (writer == nullptr) writer = new Writer(outputClosed);
    std::cout.rdbuf(writer);
}

int finish(int status) {
    std::cout.flush();
    std::fflush(stdout);
    const int error = writer != nullptr ? writer->error() : 0;
    // A reader that went away wanted no more: nothing to tell.
    if (error == 0 || error == EPIPE) return status;
    if (!told) writeError("the output could not be written (" + std::string(std::strerror(error)) + ")");
    told = true;
    return 1;
}

void fail(std::string_view message) {
    // The message says why the command stopped: output that couldn't be written as well adds no line.
    told = true;
    finish(1);
    // The message can quote text from the Mac or the command line: no control sequence reaches the
    // terminal. Its own line breaks stay.
    writeError(platform::visibleLines(message));
    std::exit(1);
}

std::optional<int> columns() {
    winsize size{};
    if (::ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return size.ws_col;
}

} // namespace hushmark::Term
