// SPDX-License-Identifier: Apache-2.0
#include "core/messages.h"

#include <cstdio>

#include "base/codepage.h"

namespace vexorec {

namespace {

// Shows message boxes through the Env and, when a log file is configured, records each as a JSON
// line. The box calls meet in Show, which asks the Env first and logs afterwards, so that the line
// can hold the answer. A beep bypasses Show and logs its kind alone.
const char* KindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::kInform:
      return "MSGBOX";
    case BoxKind::kWarn:
      return "MSGEXCLAMATION";
    case BoxKind::kAsk:
      return "MSGYESNO";
    case BoxKind::kStop:
      return "STOP";
  }
  return "MSGBOX";
}

}  // namespace

std::string JsonEscape(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  // The bytes must be unsigned: as a negative char, 0xC3 would pass the c < 0x20 test below and
  // break its UTF-8 sequence. As 195 it is copied unchanged.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// The log path is read once, here; a later change of the variable has no effect on this object.
Messages::Messages(Env* env) : env_(env), log_path_(env->GetEnv("VEXOREC_BOXES")) {}

void Messages::Inform(const std::string& text, const std::string& caption) {
  Show(BoxKind::kInform, caption, text);
}

void Messages::Warn(const std::string& text, const std::string& caption) {
  Show(BoxKind::kWarn, caption, text);
}

bool Messages::Ask(const std::string& text, const std::string& caption) {
  return Show(BoxKind::kAsk, caption, text);
}

void Messages::Stop(const std::string& text, const std::string& caption) {
  Show(BoxKind::kStop, caption, text);
}

void Messages::Beep() {
  env_->Beep();
  Log("PLAYBEEP", "", "", nullptr);
}

bool Messages::Show(BoxKind kind, const std::string& caption, const std::string& text) {
  bool answer = env_->ShowBox(kind, caption, text);
  const char* answer_text = kind == BoxKind::kAsk ? (answer ? "yes" : "no") : "ok";
  Log(KindName(kind), caption, text, answer_text);
  return answer;
}

void Messages::Log(const char* kind, const std::string& caption, const std::string& text,
                   const char* answer) {
  if (log_path_.empty()) return;
  std::string line = std::string("{\"kind\":\"") + kind + "\"";
  // A null answer marks an entry that is not a box.
  if (answer) {
    line += ",\"caption\":\"" + JsonEscape(Cp1252ToUtf8(caption)) + "\",\"text\":\"" +
            JsonEscape(Cp1252ToUtf8(text)) + "\",\"answer\":\"" + answer + "\"";
  }
  line += "}\n";
  env_->AppendFile(log_path_, line);
}

}  // namespace vexorec
