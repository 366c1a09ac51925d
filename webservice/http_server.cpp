/*
 * Accepts HTTP/1.x clients, reads their requests, hands them to the Service and writes the
 * replies. ServerCore keeps the acceptor, the caps and the shared counters and does its work on
 * one strand; a Connection runs on its own strand and lives as long as some handler holds it. A
 * connection goes through beginRequest, read, parse, answer and write, then starts again or
 * lingers and closes. bind() has to come before run(), and stop() may be called from another
 * thread, since it sets a flag under the mutex and posts the rest.
 */
#include "http_server.h"

// Asio 1.74 uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "form.h"

namespace korvane::web {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

constexpr std::size_t kReadChunk = 4 * 1024;  // what a slow client makes a connection hold
constexpr auto kStopGrace = std::chrono::milliseconds(500);   // replies being written
constexpr auto kStopDeadline = std::chrono::milliseconds(900);  // then everything goes
constexpr auto kLingerTime = std::chrono::milliseconds(1000);  // after a refusal, see linger()
constexpr std::size_t kLingerBytes = 64 * 1024;

std::string_view view(boost::beast::string_view s) { return {s.data(), s.size()}; }

std::string statusLine(int status) {
    const auto reason = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason.data(), reason.size()) + "\r\n";
}

// The whole reply in one piece, written with one call.
std::string formatReply(const Reply& reply, bool keepAlive, bool http10, bool withBody) {
    std::string out = statusLine(reply.status);
    out += "Content-Type: ";
    out += reply.contentType;
    out += "\r\nContent-Length: ";
    // The size is given even when the body is left out, since a HEAD reply describes the body a
    // GET would have had.
    out += std::to_string(reply.body.size());
    out += "\r\n";
    // HTTP/1.1 keeps a connection open by default and 1.0 does not, so staying open needs a header
    // only for 1.0.
    if (!keepAlive) out += "Connection: close\r\n";
    else if (http10) out += "Connection: keep-alive\r\n";
    out += "\r\n";
    if (withBody) out += reply.body;
    return out;
}

// A refusal the HTTP layer makes itself: the status and what is wrong.
struct Refusal {
    int status;
    std::string reason;
};

// Parser errors not named here all become a plain 400.
Refusal refusalFor(const ErrorCode& ec) {
    if (ec == http::error::header_limit) return {431, "the request's headers are too long"};
    if (ec == http::error::body_limit) return {413, "the request's body is too long"};
    if (ec == http::error::bad_transfer_encoding) return {400, "a transfer encoding that cannot be read"};
    if (ec == http::error::bad_content_length) return {400, "a malformed Content-Length"};
    return {400, "a malformed HTTP request"};
}

}  // namespace

class Connection;

// State shared by all connections. They end on their own strands, possibly on different loop
// threads, which is why the maps and flags need the mutex and the byte count is atomic.
struct ServerCore {
    Service& service;
    HttpOptions options;
    int port = 0;

    // Open connections, for the caps and for stop(); guarded by mutex.
    std::mutex mutex;
    // Weak, so the map does not keep a finished connection alive. The raw pointer serves as a key,
    // which forget() can still use from the destructor, when the weak reference has already
    // expired.
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    // An entry goes when its count reaches zero, so addresses without open connections take no
    // room.
    std::unordered_map<std::string, int> perAddress;
    bool stopping = false;
    bool destroying = false;  // the loop is going: nothing more may be posted to it
    std::atomic<std::size_t> buffered{0};  // bytes held by unfinished requests, all connections

    // Declared after the mutex, the maps and the counter on purpose: members are destroyed in
    // reverse order, and the loop's leftover handlers may hold the last reference to a connection,
    // whose destructor uses all of those.
    asio::io_context io;
    asio::strand<asio::io_context::executor_type> strand{io.get_executor()};  // acceptor, timers
    tcp::acceptor acceptor{strand};
    asio::steady_timer acceptRetry{strand};
    asio::steady_timer stopTimer{strand};

    ServerCore(Service& s, HttpOptions o) : service(s), options(std::move(o)) {}

    void accept();
    void admit(tcp::socket socket);
    void beginStop();
    void forget(Connection* c, const std::string& address);
};

// One client connection. Its handlers run on its own strand, one at a time; requests are
// read, answered and written in order, so pipelined requests get their replies in order.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The buffer may grow one read chunk past the header limit, which leaves the parser room to
    // see an overlong header and report it. Body bytes move into the parser's own string as they
    // arrive, so this cap does not bound them.
    Connection(ServerCore& server, tcp::socket socket, std::string address)
        : server_(server),
          limits_(server.options.limits),
          socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          buffer_(limits_.headerBytes + kReadChunk),
          address_(std::move(address)) {}

    // Runs when the last handler lets go, and this, not close(), is what frees the slot under the
    // connection caps.
    ~Connection() {
        release();
        server_.forget(this, address_);
    }

    void start() {
        ErrorCode ignored;
        socket_.set_option(tcp::no_delay(true), ignored);
        // Without this the direct write_some in write() could hold a loop thread on a slow client.
        socket_.non_blocking(true, ignored);
        beginRequest();
    }

    // On stop: a reply being written may finish; anything else ends now.
    void stopGracefully() {
        if (state_ == State::Writing) {
            // written() then passes through linger(), whose own limit is longer, so it is
            // kStopDeadline that bounds the whole stop.
            closeAfterWrite_ = true;
            setDeadline(kStopGrace);
        } else {
            close();
        }
    }

    asio::any_io_executor executor() { return socket_.get_executor(); }

private:
    // Idle waits for the first bytes of a request and Reading has some of them. Writing covers
    // replies and the 100 Continue line alike. Closed is final: handlers that complete after it
    // return without touching the socket.
    enum class State { Idle, Reading, Writing, Lingering, Closed };

    void beginRequest() {
        if (state_ == State::Closed) return;
        // A parser reads a single message, so each request gets a new one.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        parser_->body_limit(limits_.bodyBytes);
        // Lets one put() carry on from the header into the body instead of stopping between them.
        parser_->eager(true);
        lineSeen_ = false;
        scanned_ = 0;
        headerChecked_ = false;
        requestDeadlineSet_ = false;
        // An idle connection should not hold the memory its last request needed.
        if (buffer_.size() == 0 && buffer_.capacity() > kReadChunk) buffer_.shrink_to_fit();
        if (buffer_.size() > 0) {  // a pipelined request already here
            state_ = State::Reading;
            parse();
        } else {
            state_ = State::Idle;
            setDeadline(limits_.idleTimeout);
            read();
        }
    }

    void read() {
        if (state_ == State::Reading && !requestDeadlineSet_) {
            // Set once per request and not with each read, so a client sending a byte at a time
            // gains no time by it.
            requestDeadlineSet_ = true;
            setDeadline(limits_.requestTimeout);
        }
        const std::size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0) return refuse({431, "the request's headers are too long"});
        socket_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                                [self = shared_from_this()](const ErrorCode& ec, std::size_t n) {
                                    self->onRead(ec, n);
                                });
    }

    void onRead(const ErrorCode& ec, std::size_t n) {
        if (state_ == State::Closed) return;
        // The end of the stream arrives as an error too, so a client that closes halfway through a
        // request gets no reply.
        if (ec) return close();  // gone, or timed out
        buffer_.commit(n);
        if (state_ == State::Idle) state_ = State::Reading;
        parse();
    }

    // Feeds the buffer to the parser until the request is complete or more bytes are needed. After
    // answer(), refuse(), sendContinue() or read() it has to return at once: the first two drop
    // parser_, and a write that completes directly may already have begun the next request.
    void parse() {
        for (;;) {
            if (!lineSeen_ && !checkRequestLine()) return;
            if (buffer_.size() == 0) return read();
            ErrorCode ec;
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            // need_more only means that the bytes so far do not complete an element; they stay in
            // the buffer for the next read.
            if (ec && ec != http::error::need_more) return refuse(refusalFor(ec));
            if (!account()) return;
            if (parser_->is_header_done() && !headerChecked_) {
                // The flag makes this run once, as is_header_done() stays true for the rest of the
                // request.
                headerChecked_ = true;
                if (auto refusal = checkHeader()) return refuse(std::move(*refusal));
                // A client that sent its whole body without waiting needs no interim reply.
                if (!parser_->is_done() && expectsContinue()) return sendContinue();
            }
            if (parser_->is_done()) return answer();
            if (ec == http::error::need_more || used == 0) return read();
        }
    }

    // The request line is bounded on its own, as it arrives: an endless one is cut off at
    // its limit rather than at the (larger) header limit.
    bool checkRequestLine() {
        const auto* data = static_cast<const char*>(buffer_.data().data());
        const std::size_t size = buffer_.size();
        const void* newline = size > scanned_ ? std::memchr(data + scanned_, '\n', size - scanned_) : nullptr;
        // Without a newline all the bytes so far count as the line. "GET / HTTP/1.1" and its CR
        // come to 15, as the CR is counted and the LF is not.
        const std::size_t length =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) : size;
        if (length > limits_.requestLineBytes) {
            refuse({414, "the request line is too long"});
            return false;
        }
        lineSeen_ = newline != nullptr;
        // Reads append after these bytes, so the next search starts here: with 100 scanned and 50
        // more arrived, 50 are searched.
        scanned_ = size;
        return true;
    }

    // Keeps the count of what all connections hold; false (and refused) past the budget.
    bool account() {
        // Capacity is counted rather than size, because it is the memory really held.
        const std::size_t now = buffer_.capacity() + (parser_ ? parser_->get().body().capacity() : 0);
        if (now > held_) {
            // fetch_add returns the total from before, so the increase is added again. If held_
            // was 4096 and now is 12288, both places use 8192.
            const std::size_t total = server_.buffered.fetch_add(now - held_) + (now - held_);
            // Updated before the refusal, so that release() gives back exactly what was added.
            held_ = now;
            if (total > limits_.bufferedBytes) {
                refuse({503, "the service is busy"});
                return false;
            }
        } else {
            server_.buffered.fetch_sub(held_ - now);
            held_ = now;
        }
        return true;
    }

    // Zeroing held_ makes a second call do nothing, which matters because a reply, close() and the
    // destructor all release.
    void release() {
        if (held_ > 0) server_.buffered.fetch_sub(held_);
        held_ = 0;
    }

    std::optional<Refusal> checkHeader() {
        const auto& req = parser_->get();
        // Two ways to find the end of the body: a proxy and this service could read it
        // differently, so such a request is refused.
        if (req.count(http::field::content_length) && req.count(http::field::transfer_encoding))
            return Refusal{400, "both Content-Length and Transfer-Encoding"};
        // Only "chunked" is read; a body framed any other way has no end this service knows.
        if (const auto te = req.find(http::field::transfer_encoding); te != req.end()) {
            if (req.count(http::field::transfer_encoding) > 1 || !boost::beast::iequals(te->value(), "chunked"))
                return Refusal{501, "a transfer encoding other than chunked"};
        }
        for (const auto& field : req)
            if (field.value().find('\0') != boost::beast::string_view::npos)
                return Refusal{400, "a NUL in a header"};
        return std::nullopt;
    }

    bool expectsContinue() const {
        const auto& req = parser_->get();
        const auto it = req.find(http::field::expect);
        return it != req.end() && boost::beast::iequals(it->value(), "100-continue");
    }

    void sendContinue() {
        // Not a final reply, so parser_ is kept and written() goes back to reading the same
        // request.
        write("HTTP/1.1 100 Continue\r\n\r\n", false, /*thenContinue=*/true);
    }

    // The value of a header that may appear at most once ("" when absent).
    static std::optional<std::string_view> single(const http::request<http::string_body>& req,
                                                  std::string_view name) {
        const boost::beast::string_view key(name.data(), name.size());
        const auto count = req.count(key);
        if (count > 1) return std::nullopt;
        if (count == 0) return std::string_view();
        return view(req.find(key)->value());
    }

    // Turns the finished message into a Request, gets the Reply and starts writing it. Problems
    // found here also go to the Service, through refuseUnreadable, so it makes the reply for them
    // as well.
    void answer() {
        const auto& req = parser_->get();
        keepAlive_ = req.keep_alive();
        const bool head = req.method() == http::verb::head;
        const bool http10 = req.version() < 11;
        const std::string_view target = view(req.target());
        const std::size_t question = target.find('?');
        const std::string_view rawPath = target.substr(0, question);
        const std::string_view method = view(req.method_string());

        Params params;
        std::string path;
        // Reports the decoded path once there is one and the raw path before that. Such a request
        // also ends the connection after its reply.
        const auto unreadable = [&](int status, std::string reason) {
            const Request r{method, path.empty() ? rawPath : std::string_view(path), params, {}, {}, address_};
            keepAlive_ = false;
            return server_.service.refuseUnreadable(r, status, reason);
        };
        Reply reply;
        if (auto decoded = decodePath(rawPath); !decoded || decoded->empty() || decoded->front() != '/') {
            reply = unreadable(400, "a malformed request target");
        } else {
            path = std::move(*decoded);
            std::string problem;
            // The query and the body fill the same params, so a field given in both is refused as
            // repeated.
            if (question != std::string_view::npos) problem = decodeUrlEncoded(target.substr(question + 1), params);
            const std::string& body = req.body();
            const std::string_view contentType = view(req[http::field::content_type]);
            int status = 400;
            // An empty body is accepted whatever its Content-Type says.
            if (problem.empty() && !body.empty()) {
                if (isMediaType(contentType, "application/x-www-form-urlencoded")) {
                    problem = decodeUrlEncoded(body, params);
                } else if (isMediaType(contentType, "multipart/form-data")) {
                    problem = decodeMultipart(body, contentType, params);
                } else {
                    status = 415;
                    problem = "a body that is not a form";
                }
            }
            const auto serverId = single(req, kServerIdHeader);
            const auto secret = single(req, kServerSecretHeader);
            if (problem.empty() && (!serverId || !secret)) problem = "a server header given twice";
            if (!problem.empty()) {
                reply = unreadable(status, std::move(problem));
            } else {
                // Called directly on this connection's strand. With more than one loop thread,
                // several connections can be in the Service at the same time.
                reply = server_.service.handle({method, path, params, *serverId, *secret, address_});
            }
        }
        // The method, target and header views above point into the parser's message, so it may go
        // only after the Service has returned.
        parser_.reset();
        release();
        write(formatReply(reply, keepAlive_, http10, !head), !keepAlive_, false);
    }

    void refuse(Refusal refusal) {
        if (state_ == State::Closed) return;
        Params none;
        // The request may not be readable at all, so dashes stand in for its method and path.
        const Request r{"-", "-", none, {}, {}, address_};
        const Reply reply = server_.service.refuseUnreadable(r, refusal.status, refusal.reason);
        parser_.reset();
        release();
        keepAlive_ = false;
        write(formatReply(reply, false, false, true), true, false);
    }

    // Writes at once if the socket takes it all (the usual case), else waits for it.
    void write(std::string bytes, bool closeAfter, bool thenContinue) {
        // Kept in a member because async_write does not copy the bytes; they have to stay in place
        // until it completes.
        out_ = std::move(bytes);
        closeAfterWrite_ = closeAfter;
        continueAfterWrite_ = thenContinue;
        state_ = State::Writing;
        ErrorCode ec;
        const std::size_t n = socket_.write_some(asio::buffer(out_), ec);
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return close();
        if (!ec && n == out_.size()) return written();
        // On would_block nothing was sent, so the asynchronous write starts from the first byte;
        // otherwise it sends what is left.
        written_ = ec ? 0 : n;
        setDeadline(limits_.writeTimeout);
        asio::async_write(socket_, asio::buffer(out_.data() + written_, out_.size() - written_),
                          [self = shared_from_this()](const ErrorCode& error, std::size_t) {
                              if (self->state_ == State::Closed) return;
                              if (error) return self->close();
                              self->written();
                          });
    }

    void written() {
        // Tested first, so that a stop arriving during an interim 100 Continue also closes the
        // connection.
        if (closeAfterWrite_) return linger();
        if (continueAfterWrite_) {
            state_ = State::Reading;
            return read();
        }
        beginRequest();
    }

    // After a refusal the client may still be sending; closing with its bytes unread would
    // reset the connection and could destroy the reply on its way. Read and drop a bounded
    // amount for a bounded time first.
    void linger() {
        state_ = State::Lingering;
        ErrorCode ignored;
        // Ends only the sending side: the client sees that the reply is complete while its own
        // bytes can still be read.
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        buffer_.shrink_to_fit();
        lingered_ = 0;
        setDeadline(kLingerTime);
        drain();
    }

    void drain() {
        socket_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](const ErrorCode& ec, std::size_t n) {
                                    if (self->state_ == State::Closed) return;
                                    self->lingered_ += n;
                                    // 64 KiB is 16 full reads of scratch_; the deadline ends it
                                    // sooner for a slow sender.
                                    if (ec || self->lingered_ >= kLingerBytes) return self->close();
                                    self->drain();
                                });
    }

    void setDeadline(std::chrono::milliseconds after) {
        timer_.expires_after(after);
        // Rearming cannot take back a wait that has already expired and is queued to run. Such a
        // handler carries an older generation and is ignored, so it cannot close the connection
        // under its new deadline.
        timer_.async_wait([self = shared_from_this(), generation = ++timerGeneration_](const ErrorCode& ec) {
            if (ec || generation != self->timerGeneration_) return;
            self->close();
        });
    }

    // May be called repeatedly. Pending operations still complete, with an error, and the object
    // lives until their handlers are gone.
    void close() {
        if (state_ == State::Closed) return;
        state_ = State::Closed;
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
        timer_.cancel();
        parser_.reset();
        release();
    }

    ServerCore& server_;
    const HttpLimits& limits_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string address_;
    State state_ = State::Idle;
    std::string out_;
    std::size_t written_ = 0;
    bool closeAfterWrite_ = false;
    bool continueAfterWrite_ = false;
    bool keepAlive_ = true;
    bool lineSeen_ = false;
    std::size_t scanned_ = 0;
    bool headerChecked_ = false;
    bool requestDeadlineSet_ = false;
    unsigned timerGeneration_ = 0;
    std::size_t held_ = 0;
    std::size_t lingered_ = 0;
    std::array<char, 4096> scratch_{};
};

void ServerCore::accept() {
    // The new socket gets a strand of its own, while this handler runs on the server's strand,
    // since the acceptor was made with it.
    acceptor.async_accept(asio::make_strand(io), [this](const ErrorCode& ec, tcp::socket socket) {
        // Closing the acceptor ends the loop whatever the error is, which also covers an accept()
        // that runs after beginStop().
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of file descriptors, most likely: wait a moment rather than spin.
            acceptRetry.expires_after(std::chrono::milliseconds(50));
            acceptRetry.async_wait([this](const ErrorCode& e) {
                if (!e) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

// Runs on the server's strand, like beginStop(), so a connection let in here is in the map before
// a stop collects the open ones.
void ServerCore::admit(tcp::socket socket) {
    ErrorCode ec;
    const auto remote = socket.remote_endpoint(ec);
    // The client has already gone, so there is no address to count.
    if (ec) return;
    std::string address = remote.address().to_string();
    const auto& limits = options.limits;
    bool full;
    {
        std::lock_guard lock(mutex);
        if (stopping) return;
        // The lookup creates a zero entry for a new address; a refusal has to remove it again, or
        // refused addresses would pile up in the map.
        int& fromHere = perAddress[address];
        full = static_cast<int>(connections.size()) >= limits.maxConnections ||
               fromHere >= limits.maxConnectionsPerAddress;
        if (full) {
            if (fromHere == 0) perAddress.erase(address);
        } else {
            ++fromHere;
        }
    }
    if (full) {
        // A short answer without reading anything, then the connection goes.
        static const std::string busy = formatReply({503, "error: too many connections"}, false, false, true);
        // A blocking write here would hold up the server's strand, and with it all further
        // accepts.
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(busy), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        return;
    }
    auto connection = std::make_shared<Connection>(*this, std::move(socket), std::move(address));
    {
        std::lock_guard lock(mutex);
        connections.emplace(connection.get(), connection);
    }
    // Moves over to the connection's own strand. The captured pointer keeps the connection alive
    // until start() has armed a handler holding its own.
    asio::dispatch(connection->executor(), [connection] { connection->start(); });
}

void ServerCore::forget(Connection* c, const std::string& address) {
    std::lock_guard lock(mutex);
    if (connections.erase(c) == 0) return;
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    // Posted, because the timer belongs to the server's strand. Once it is cancelled the loop can
    // run out of work, and run() returns without waiting for the deadline.
    if (stopping && !destroying && connections.empty())
        asio::post(strand, [this] { stopTimer.cancel(); });  // nothing left to wait for
}

void ServerCore::beginStop() {
    ErrorCode ignored;
    // The pending accept completes with an error and does not start another.
    acceptor.close(ignored);
    acceptRetry.cancel();
    // Declared outside the lock: if one of these turns out to be the last reference, the
    // connection's destructor calls forget(), which takes the same mutex.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex);
        for (const auto& [raw, weak] : connections)
            if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    // With nothing open the loop runs out of work by itself and needs no deadline.
    if (open.empty()) return;
    stopTimer.expires_after(kStopDeadline);
    stopTimer.async_wait([this](const ErrorCode& ec) {
        if (!ec) io.stop();  // clients that would not let go are dropped with the loop
    });
    // Connection state may be touched only on its own strand, hence one post for each.
    for (auto& c : open) asio::post(c->executor(), [c] { c->stopGracefully(); });
}

struct HttpServer::Impl : ServerCore {
    using ServerCore::ServerCore;
};

HttpServer::HttpServer(Service& service, HttpOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {}

// run() has to have returned before this, since the loop it works on is destroyed here.
HttpServer::~HttpServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        impl_->destroying = true;
    }
    // Connections still queued in the loop go with it; they refer to impl_, which outlives it.
    impl_->io.stop();
}

void HttpServer::bind() {
    auto& o = impl_->options;
    try {
        // Takes a literal IP address; a host name is not resolved and ends in the exception below.
        const auto address = asio::ip::make_address(o.host);
        const tcp::endpoint endpoint(address, static_cast<unsigned short>(o.port));
        auto& acceptor = impl_->acceptor;
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        // As many waiting connections as the kernel allows (it caps this at somaxconn).
        acceptor.listen(asio::socket_base::max_listen_connections);
        // Read back from the socket, so that with port 0 in the options port() tells which one the
        // system chose.
        impl_->port = acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot listen on " + o.host + ":" + std::to_string(o.port) + ": " + e.what());
    }
}

int HttpServer::port() const { return impl_->port; }

// Serves on the calling thread until the loop is stopped or has no work left. If stop() came first
// it returns without serving.
bool HttpServer::run() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopping) return true;
    }
    asio::post(impl_->strand, [impl = impl_.get()] { impl->accept(); });
    const int threads = std::max(1, impl_->options.threads);
    bool ok = true;
    std::mutex failMutex;
    const auto loop = [&] {
        for (;;) {
            try {
                // After an exception run() may simply be called again, and the remaining handlers
                // go on.
                impl_->io.run();
                return;
            } catch (const std::exception& e) {
                // A handler should never throw; if one does, the loop goes on serving.
                std::lock_guard lock(failMutex);
                impl_->service.log()(std::string("HTTP loop: ") + e.what());
            }
        }
    };
    std::vector<std::thread> others;
    // The calling thread is one of the count: 4 threads means 3 started here.
    for (int i = 1; i < threads; ++i) others.emplace_back(loop);
    loop();
    for (auto& t : others) t.join();
    return ok;
}

void HttpServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        // Only the first call posts beginStop(); later ones do nothing.
        if (impl_->stopping) return;
        impl_->stopping = true;
    }
    asio::post(impl_->strand, [impl = impl_.get()] { impl->beginStop(); });
}

}  // namespace korvane::web
