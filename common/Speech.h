#pragma once
#include <QString>

#include <memory>

namespace vm {

// Speaking a text. Asynchronous texts queue in order and return at once; a
// synchronous text blocks (without an event loop) until it and every text queued
// before it on the same voice have been spoken.
class Voice {
public:
    virtual ~Voice() = default;
    virtual void speak(const QString &text, bool async) = 0;
};

// Digits turned into Chinese numerals before synthesis ("105" -> "一百零五",
// "A005" keeps its letter); the engine would otherwise drop the inner zero.
QString chineseNumerals(const QString &text);

// The voice of this machine: the VMQ_SPEECH_LOG file when that variable is set,
// otherwise libespeak-ng. Never fails: a machine without sound gets a voice that
// speaks into nothing.
std::unique_ptr<Voice> createVoice();

// The two backends createVoice() chooses between, for callers that must pick one.
// The log voice appends "async" or "sync", a tab and the text as given (UTF-8, one
// line per text) to `path`.
std::unique_ptr<Voice> createLogVoice(const QString &path);
std::unique_ptr<Voice> createEspeakVoice();

} // namespace vm
