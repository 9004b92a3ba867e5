#include "mcp/call_group.h"
#include "mcp/line_reader.h"
#include "mcp/server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace vantor::mcp {
namespace {

using namespace std::chrono_literals;

Tool echoTool(std::string name, std::string title = "") {
  Tool tool;
  tool.name = std::move(name);
  tool.title = std::move(title);
  tool.description = "echoes its arguments";
  tool.inputSchema = Json::parse(R"({"type":"object","additionalProperties":false})");
  tool.readOnly = true;
  tool.call = [](const Context &, const Json &arguments) -> Result<Json> {
    return Json{{"got", arguments}};
  };
  return tool;
}

Server testServer() {
  Server server;
  server.name = "vantor";
  server.version = "v0.57.0";
  server.instructions = "read only";
  server.add(echoTool("echo", "Echo"));
  Tool failing = echoTool("fail");
  failing.call = [](const Context &, const Json &) -> Result<Json> {
    return fail("HTTP 404: placement \"x\" not found");
  };
  server.add(failing);
  return server;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

// Runs the server over `input` and returns the output lines.
std::vector<std::string> converse(const Server &server, const std::string &input) {
  std::istringstream in(input);
  std::ostringstream out;
  EXPECT_TRUE(server.serve(Context(), in, out));
  return lines(out.str());
}

TEST(McpServerTest, AnswersEachRequestByItsId) {
  struct Case {
    std::string request;
    std::string response;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":"abc","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
      {R"({"id":1.50,"method":"ping"})", R"({"jsonrpc":"2.0","id":1.50,"result":{}})"},
      {"not json at all",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error: )"
       R"(line 1, column 2: syntax error while parsing value - invalid literal; )"
       R"(last read: 'no'"}})"},
      {R"({"jsonrpc":"2.0","id":2,"method":"notifications/initialized"})",
       R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,)"
       R"("message":"method not found: notifications/initialized"}})"},
      {R"({"id":3,"method":"tools/call","params":{"name":"nope"}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,)"
       R"("message":"unknown tool \"nope\""}})"},
      {R"({"id":4,"method":"tools/call","params":[1]})",
       R"({"jsonrpc":"2.0","id":4,"error":{"code":-32602,)"
       R"("message":"invalid params: expected an object, got array"}})"},
      {R"({"id":5,"method":"tools/call","params":{"name":1}})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,)"
       R"("message":"invalid params: name: expected string, got number"}})"},
  };
  const Server server = testServer();
  for (const Case &c : cases) {
    EXPECT_EQ(converse(server, c.request + "\n"), std::vector<std::string>{c.response})
        << c.request;
  }
}

TEST(McpServerTest, AnswersTooDeepRequestsWithAParseErrorAndGoesOn) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  struct Case {
    std::string request;
    int levelsAround; // of the deep value
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"ping"})", 1},
      {R"({"id":7,"method":"tools/call","params":{"name":"echo","arguments":{"a":)" + deep + "}}}",
       3},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized","params":)" + deep + "}", 1},
      {R"({"x":)" + deep + R"(,"jsonrpc":"2.0","id":8,"method":"ping"})", 1},
  };
  const Server server = testServer();
  for (const Case &c : cases) {
    const auto answers = converse(server, c.request + "\n" + R"({"id":9,"method":"ping"})" + "\n");
    ASSERT_EQ(answers.size(), 2u) << c.request.substr(0, 60);
    // The column of the bracket that opens level 513.
    const auto column = c.request.find('[') + 1 + (512 - c.levelsAround);
    EXPECT_EQ(answers[0], R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":)"
                          R"("parse error: invalid JSON: line 1, column )" +
                              std::to_string(column) + R"(: nesting deeper than 512 levels"}})")
        << c.request.substr(0, 60);
    EXPECT_EQ(answers[1], R"({"jsonrpc":"2.0","id":9,"result":{}})");
  }
}

TEST(McpServerTest, IgnoresNotificationsAndEmptyLines) {
  const Server server = testServer();
  EXPECT_TRUE(converse(server,
                       "\n\r\n{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
                       "{\"method\":\"tools/call\",\"params\":{\"name\":\"echo\"}}\n")
                  .empty());
}

TEST(McpServerTest, PicksTheProtocolVersion) {
  struct Case {
    std::string params;
    std::string version;
  };
  const Case cases[] = {
      {R"(,"params":{"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"(,"params":{"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"(,"params":{"protocolVersion":"1999-01-01"})", "2025-06-18"},
      {R"(,"params":{"protocolVersion":7})", "2025-06-18"},
      {R"(,"params":"odd")", "2025-06-18"},
      {"", "2025-06-18"},
  };
  const Server server = testServer();
  for (const Case &c : cases) {
    auto out =
        converse(server, R"({"jsonrpc":"2.0","id":0,"method":"initialize")" + c.params + "}\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":")" + c.version +
                          R"(","capabilities":{"tools":{"listChanged":false}},)"
                          R"("serverInfo":{"name":"vantor","version":"v0.57.0"},)"
                          R"("instructions":"read only"}})")
        << c.params;
  }
}

TEST(McpServerTest, ListsToolsByNameWithAnnotations) {
  Server server = testServer();
  server.add(echoTool("abc", "First"));
  Tool replaced = echoTool("echo", "Echo again");
  replaced.readOnly = false;
  server.add(replaced);
  ASSERT_EQ(server.tools().size(), 3u);
  EXPECT_EQ(server.tools()[0].title, "Echo again"); // replaced in place
  EXPECT_EQ(server.tools()[2].name, "abc");

  auto out = converse(server, R"({"id":1,"method":"tools/list"})"
                              "\n");
  ASSERT_EQ(out.size(), 1u);
  const std::string schema = R"("inputSchema":{"type":"object","additionalProperties":false})";
  EXPECT_EQ(
      out[0],
      R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)"
      R"({"name":"abc","description":"echoes its arguments",)" +
          schema +
          R"(,"title":"First","annotations":{"readOnlyHint":true,"openWorldHint":false}},)"
          R"({"name":"echo","description":"echoes its arguments",)" +
          schema +
          R"(,"title":"Echo again","annotations":{"readOnlyHint":false,"openWorldHint":false}},)"
          R"({"name":"fail","description":"echoes its arguments",)" +
          schema + R"(,"annotations":{"readOnlyHint":true,"openWorldHint":false}}]}})");
}

TEST(McpServerTest, CallsToolsAndWrapsTheirValueOrFailure) {
  struct Case {
    std::string params;
    Json result;
  };
  auto text = [](std::string body, bool error) {
    Json result = {{"content", Json::array({{{"type", "text"}, {"text", body}}})}};
    if (error) result["isError"] = true;
    return result;
  };
  const Case cases[] = {
      {R"({"name":"echo","arguments":{"a":[1,"<b>"]}})",
       text("{\n  \"got\": {\n    \"a\": [\n      1,\n      \"\\u003cb\\u003e\"\n    ]\n  }\n}",
            false)},
      {R"({"name":"echo","arguments":null})", text("{\n  \"got\": {}\n}", false)},
      {R"({"name":"echo"})", text("{\n  \"got\": {}\n}", false)},
      {R"({"name":"fail","arguments":{}})", text("HTTP 404: placement \"x\" not found", true)},
  };
  const Server server = testServer();
  for (const Case &c : cases) {
    auto out = converse(server, R"({"id":9,"method":"tools/call","params":)" + c.params + "}\n");
    ASSERT_EQ(out.size(), 1u) << c.params;
    const Json response = Json::parse(out[0]);
    EXPECT_EQ(response["result"], c.result) << c.params;
    EXPECT_FALSE(response.contains("error"));
  }
}

// An output stream whose lines the test can wait for while the server runs.
class WatchedOutput : public std::streambuf {
public:
  bool waitFor(const std::string &fragment, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return text_.find(fragment) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    {
      std::lock_guard lock(mutex_);
      text_.append(s, static_cast<std::size_t>(n));
    }
    changed_.notify_all();
    return n;
  }
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char ch = static_cast<char>(c);
    xsputn(&ch, 1);
    return c;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

TEST(McpServerTest, RunsCallsSideBySideAndAnswersPingMeanwhile) {
  WatchedOutput watched;
  std::ostream out(&watched);
  std::mutex mutex;
  std::condition_variable arrived;
  int running = 0;

  Server server = testServer();
  Tool slow = echoTool("slow");
  slow.call = [&](const Context &, const Json &arguments) -> Result<Json> {
    std::unique_lock lock(mutex);
    ++running;
    arrived.notify_all();
    // Both calls must be running at once, and the ping answered before either ends.
    if (!arrived.wait_for(lock, 5s, [&] { return running == 2; })) return fail("ran alone");
    lock.unlock();
    if (!watched.waitFor(R"("id":"p")", 5s)) return fail("ping not answered");
    return arguments;
  };
  server.add(slow);

  std::istringstream in(
      R"({"id":1,"method":"tools/call","params":{"name":"slow","arguments":{"n":1}}})"
      "\n"
      R"({"id":2,"method":"tools/call","params":{"name":"slow","arguments":{"n":2}}})"
      "\n"
      R"({"id":"p","method":"ping"})"
      "\n");
  ASSERT_TRUE(server.serve(Context(), in, out));
  auto got = lines(watched.text());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R"({"jsonrpc":"2.0","id":"p","result":{}})");
  for (int i = 1; i <= 2; ++i) {
    const Json response = Json::parse(got[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(response["result"].contains("isError")) << got[static_cast<std::size_t>(i)];
  }
}

TEST(McpServerTest, RunsAtMostEightCallsAtOnceAndAnswersEveryOne) {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int peak = 0;
  bool full = false; // the bound was reached once: from then on calls end on their own

  Server server = testServer();
  Tool slow = echoTool("slow");
  slow.call = [&](const Context &, const Json &arguments) -> Result<Json> {
    std::unique_lock lock(mutex);
    peak = std::max(peak, ++running);
    full = full || running == static_cast<int>(kMaxRunningCalls);
    changed.notify_all();
    changed.wait_for(lock, 5s, [&] { return full; });
    lock.unlock();
    std::this_thread::sleep_for(2ms); // overlap with the calls that start meanwhile
    lock.lock();
    --running;
    return arguments;
  };
  server.add(slow);

  constexpr int kCalls = 40;
  std::string input;
  for (int id = 0; id < kCalls; ++id) {
    input += fmt::format(
        R"({{"id":{},"method":"tools/call","params":{{"name":"slow","arguments":{{"n":{}}}}}}})"
        "\n",
        id, id);
  }
  const auto got = converse(server, input);
  EXPECT_EQ(peak, static_cast<int>(kMaxRunningCalls));
  std::set<int> answered;
  for (const std::string &line : got) {
    const Json response = Json::parse(line);
    EXPECT_FALSE(response["result"].contains("isError")) << line;
    answered.insert(response["id"].get<int>());
  }
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kCalls));
}

TEST(McpServerTest, WaitsForRunningCallsOnEveryWayOut) {
  Server server = testServer();
  Tool slow = echoTool("slow");
  slow.call = [](const Context &, const Json &) -> Result<Json> {
    std::this_thread::sleep_for(200ms);
    return Json("done");
  };
  server.add(slow);
  const std::string call = R"({"id":1,"method":"tools/call","params":{"name":"slow"}})"
                           "\n";

  // The input ends while the call runs.
  {
    std::istringstream in(call);
    std::ostringstream out;
    ASSERT_TRUE(server.serve(Context(), in, out));
    EXPECT_NE(out.str().find(R"(\"done\")"), std::string::npos) << out.str();
  }
  // A line too long to read.
  {
    std::istringstream in(call + std::string(kMaxLineBytes, ' ') + "\n");
    std::ostringstream out;
    auto status = server.serve(Context(), in, out);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "reading input: line longer than 16777215 bytes");
    EXPECT_NE(out.str().find(R"(\"done\")"), std::string::npos);
  }
  // The context was cancelled: the next line is not handled.
  {
    Context ctx = Context().withCancel();
    ctx.cancel();
    std::istringstream in(R"({"id":2,"method":"ping"})"
                          "\n");
    std::ostringstream out;
    auto status = server.serve(ctx, in, out);
    ASSERT_FALSE(status);
    EXPECT_TRUE(errors::is(status.error(), Context::canceledError()));
    EXPECT_EQ(out.str(), "");
  }
}

} // namespace
} // namespace vantor::mcp
