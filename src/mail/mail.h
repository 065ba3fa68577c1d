// Outgoing mail: the mail component pages fill property by property and send once, SendMail on
// top of it, the board's two transports (SMTP, the outbox folder), and ReadOutbox, which reads
// back the mails the outbox has written.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/environment.h"
#include "runtime/datetime.h"
#include "runtime/random.h"

namespace cb {

struct Settings;

// One mail with any number of recipients. Texts arrive as UTF-8 and leave in the character set
// set by Charset (GB2312/GBK or UTF-8). Server is one of:
//   "host:port", "host" (port 25), "smtp://host:port", "smtps://user:password@host:465"
//   "dir:folder"  each mail becomes one .eml file (mode 0600) in the folder (a relative one is
//                 taken from DataFolder; created mode 0700 when missing) and counts as sent.
// A transport set with Transport replaces the one Server names. Send is synchronous and never
// throws: a failure comes back as false and ErrorText. Names, subject and addresses holding CR or
// LF are refused, so no value can add a header.
class MailComponent {
 public:
  // clock dates the mail; random names it (Message-ID, outbox file). Both must outlive it.
  explicit MailComponent(const Clock& clock, Random& random = SecureRandom::Shared());

  void Server(std::string server) { server_ = std::move(server); }
  void Transport(std::shared_ptr<MailTransport> transport) { transport_ = std::move(transport); }
  // The board's data folder, where a relative "dir:" outbox lies (empty: the working folder).
  void DataFolder(std::string dir) { data_folder_ = std::move(dir); }
  void FromName(std::string name) { from_name_ = std::move(name); }
  void FromAddress(std::string address) { from_address_ = std::move(address); }
  // Where replies go when not to the sender (a member's own address on a mail the board sends
  // for him); empty: no Reply-To header.
  void ReplyTo(std::string address) { reply_to_ = std::move(address); }
  void AddRecipient(std::string name, std::string address) {
    recipients_.push_back({std::move(name), std::move(address)});
  }
  void ContentType(std::string type) { content_type_ = std::move(type); }  // "text/html"
  void Charset(std::string charset) { charset_ = std::move(charset); }     // "gb2312"
  void Subject(std::string subject) { subject_ = std::move(subject); }
  void Body(std::string body) { body_ = std::move(body); }
  // Bounds on one Send over SMTP: reaching the server, and the whole conversation.
  void Timeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total) {
    connect_timeout_ = connect;
    total_timeout_ = total;
  }

  bool Send();
  const std::string& ErrorText() const { return error_; }

 private:
  struct Recipient {
    std::string name;
    std::string address;
  };
  bool Compose(std::string& message);
  bool Fail(std::string text);
  // The transport of this mail: the one set, else the one server_ names; null after Fail.
  std::shared_ptr<MailTransport> ChooseTransport();

  const Clock& clock_;
  Random& random_;
  std::string server_;
  std::shared_ptr<MailTransport> transport_;
  std::string data_folder_;
  std::string from_name_;
  std::string from_address_;
  std::string reply_to_;
  std::vector<Recipient> recipients_;
  std::string content_type_ = "text/html";
  std::string charset_ = "gb2312";
  std::string subject_;
  std::string body_;
  std::chrono::milliseconds connect_timeout_ = std::chrono::seconds(10);
  std::chrono::milliseconds total_timeout_ = std::chrono::seconds(60);
  std::string error_;
};

// One HTML mail from the board through s.SmtpServer (a relative "dir:" outbox under s.DataDir), or
// through s.Transport when the environment installed one; the body is wrapped in
// "<html><body>...</body></html>". On failure returns false with the component's error text in
// errortext (errortext is left alone on success). Never throws. The page waits for it: over SMTP
// at most 3 seconds to connect and 15 in all. replyto, when given, becomes the Reply-To header.
bool SendMail(const Settings& s, const Clock& clock, const std::string& fromname,
              const std::string& fromaddress, const std::string& toname,
              const std::string& toaddress, const std::string& subject, const std::string& body,
              std::string& errortext, const std::string& replyto = "");

// A notice whose failure no page reports (the reply notice): with a mail queue in s.Queue and a
// mail server in s.SmtpServer it is composed now and queued, to be sent in the background;
// otherwise it is sent at once like SendMail. False with errortext when it cannot be composed
// or kept. Never throws.
bool SendNotice(const Settings& s, const Clock& clock, const std::string& fromname,
                const std::string& fromaddress, const std::string& toname,
                const std::string& toaddress, const std::string& subject, const std::string& body,
                std::string& errortext);

// True when the SmtpServer setting names a mail server (not empty, not a "dir:" outbox).
bool IsSmtpServer(std::string_view server);

// SMTP through libcurl to "host:port", "host" (port 25), "smtp://host:port" or
// "smtps://user:password@host:465", within the two time bounds.
class SmtpTransport final : public MailTransport {
 public:
  SmtpTransport(std::string server, std::chrono::milliseconds connect_timeout,
                std::chrono::milliseconds total_timeout);
  Outcome Deliver(const std::string& from, const std::vector<std::string>& recipients,
                  const std::string& message) override;

 private:
  std::string server_;
  std::chrono::milliseconds connect_timeout_, total_timeout_;
};

// The outbox: each mail becomes one .eml file (mode 0600, the envelope as X-Sender and X-Receiver
// lines first) in folder, which is made mode 0700 when missing. clock and random name the files.
class OutboxTransport final : public MailTransport {
 public:
  OutboxTransport(std::string folder, const Clock& clock, Random& random);
  Outcome Deliver(const std::string& from, const std::vector<std::string>& recipients,
                  const std::string& message) override;

 private:
  std::string folder_;
  const Clock& clock_;
  Random& random_;
};

// Writes text as a new .eml file (mode 0600) in dir, made mode 0700 when missing: under a
// hidden name first, then linked under a fresh one, so that no reader sees half a mail. written,
// when given, receives the file's path.
Outcome WriteMailFile(const std::string& dir, const std::string& text, const DateTime& now,
                      Random& random, std::string* written = nullptr);

// A mail of the "dir:" outbox, decoded back to UTF-8 (for tests and for reading mail on a board
// without a mail server).
struct OutboxMail {
  std::string file;                     // path of the .eml file
  std::string envelope_from;            // the sender address
  std::vector<std::string> recipients;  // every recipient address, in the order added
  std::string from;                     // From header, display name decoded: "名字 <a@b.c>"
  std::string to;                       // To header, decoded likewise
  std::string subject;                  // decoded
  std::string content_type;             // as written, e.g. "text/html; charset=gb2312"
  std::string body;                     // transfer encoding and character set undone
  std::string raw;                      // the file as written
};

// The mails of an outbox folder, oldest first; empty when the folder does not exist.
std::vector<OutboxMail> ReadOutbox(const std::string& dir);

// Prepares the SMTP library (once). An object that sends from a thread of its own and joins it
// only at exit calls this before it exists, so the library's exit handler runs after the join.
void InitMailLibrary();

}  // namespace cb
