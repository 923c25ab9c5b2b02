#include "rpc/request_loop.h"

#include "base/detached_thread.h"
#include "platform/stdio.h"
#include "rpc/dispatcher.h"
#include "rpc/output.h"
#include "rpc/shutdown.h"
#include "rpc/texts.h"
#include "text/utf8.h"
#include "util/log.h"
#include <cstring>
#include <memory>

namespace kest::rpc {
namespace {

constexpr std::size_t kReadBufferSize = 1 << 20;

// Reads standard input through one buffer and hands out whole lines (the last one may lack
// its "\n").
class LineReader {
public:
    // Not zero-filled: pages the reads never reach stay out of the working set.
    LineReader() : buf_(new char[kReadBufferSize]) {}

    enum class Status { Line, End, Error };

    Status next(std::string& line) {
        line.clear();
        for (;;) {
            if (start_ < end_) {
                const char* from = buf_.get() + start_;
                const void* nl = std::memchr(from, '\n', end_ - start_);
                if (nl) {
                    std::size_t n = static_cast<const char*>(nl) - from + 1;
                    line.append(from, n);
                    start_ += n;
                    return Status::Line;
                }
                line.append(from, end_ - start_);
                start_ = end_ = 0;
            }
            auto r = platform::read_stdin(buf_.get(), kReadBufferSize);
            if (r.status == platform::ReadStatus::Error)
                return Status::Error;
            if (r.status == platform::ReadStatus::End)
                return line.empty() ? Status::End : Status::Line;
            start_ = 0;
            end_ = r.bytes;
        }
    }

private:
    std::unique_ptr<char[]> buf_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

} // namespace

namespace {

// The answer to a request whose handling faulted; the fault's own description is in neither line.
void answer_fault(AppState& state, std::uint64_t id, const std::string& method) {
    log_line(LogTag::Rpc, std::string(kPanicIn) + method);
    send_response(state, id, nullptr, std::string(kInternalErrorIn) + method);
}

// The same answer for a request whose thread the system refused, given on the reading loop's
// thread: neither line may wait there for a front end that reads neither, which would stop the
// reading, and a shutdown just read with it. Both go to writers of their own (the log line is
// lost when the system refuses its writer too).
void answer_refused(AppState& state, std::uint64_t id, const std::string& method) {
    post_log_line(LogTag::Rpc, std::string(kPanicIn) + method);
    Json answer = response_object(id, nullptr, std::string(kInternalErrorIn) + method);
    state.unwritten_lines->add();
    if (state.queued_lines.send(answer))
        return;
    write_json_line(state, answer);
    state.unwritten_lines->done();
}

// A request's answer from the reading of the request until its thread has ended, having written
// it (or, for a request the dispatcher answers itself, having had it written).
class AnswerOnItsWay {
public:
    explicit AnswerOnItsWay(std::shared_ptr<AppState> state) : state_(std::move(state)) {
        state_->unwritten_lines->add();
    }
    ~AnswerOnItsWay() { state_->unwritten_lines->done(); }
    AnswerOnItsWay(const AnswerOnItsWay&) = delete;
    AnswerOnItsWay& operator=(const AnswerOnItsWay&) = delete;

    const std::shared_ptr<AppState>& state() const { return state_; }

private:
    std::shared_ptr<AppState> state_;
};

// Shares the answer with the thread's starter, which answers itself when the thread is refused.
void request_thread(Request request, std::shared_ptr<AnswerOnItsWay> answer) {
    AppState& state = *answer->state();
    const std::string method = request.method;
    const std::uint64_t id = request.id;
    try {
        DispatchResult outcome = dispatch(answer->state(), std::move(request));
        if (auto* value = std::get_if<Json>(&outcome))
            send_response(state, id, *value, "");
    } catch (...) {
        answer_fault(state, id, method);
    }
}

// Keeps its own share of the answer until it returns: a refused thread's copy is gone before the
// refusal is answered, and the answer must not look written meanwhile.
void hand_out(Request request, const std::shared_ptr<AnswerOnItsWay>& answer) {
    const std::uint64_t id = request.id;
    const std::string method = request.method;
    if (!start_detached(request_thread, std::move(request), answer))
        answer_refused(*answer->state(), id, method);
}

} // namespace

void start_request(const std::shared_ptr<AppState>& state, Request request) {
    hand_out(std::move(request), std::make_shared<AnswerOnItsWay>(state));
}

void run_request_loop(const std::shared_ptr<AppState>& state) {
    LineReader reader;
    std::string line;
    bool shutdown_read = false;
    for (;;) {
        if (reader.next(line) != LineReader::Status::Line)
            break;
        if (!text::is_valid_utf8(line))
            break;
        std::string_view text = clean_request_line(line);
        if (!text.empty()) {
            auto request = parse_request(text);
            if (!request) {
                log_line(LogTag::Rpc, std::string(kUnparsedRequest) + request.error());
            } else if (shutdown_read && is_tunnel_command(*request)) {
                // Read after the road out: it would move the tunnel behind the teardown. Not run,
                // and not answered: the core is on its way out.
            } else {
                request->arrival = state->take_arrival_number();
                if (!is_shutdown(*request)) {
                    start_request(state, std::move(*request));
                } else {
                    // The shutdown is under way from its read, and its limit counts from here,
                    // whatever becomes of its answer.
                    state->road_out.begin();
                    shutdown_read = true;
                    // Counted first: its answer is on its way before a quick exit could look.
                    auto answer = std::make_shared<AnswerOnItsWay>(state);
                    const bool under_way = begin_shutdown(state, request->arrival);
                    hand_out(std::move(*request), answer);
                    // Without a thread for the shutdown, the loop ends and runs it itself.
                    if (!under_way)
                        break;
                }
            }
        }
        if (state->stop_requested.load())
            break;
    }
}

} // namespace kest::rpc
