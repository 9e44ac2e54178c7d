#pragma once
#include <QString>

#include <cstddef>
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

// The text as the engine is given it: full-width forms of ASCII characters (and
// the ideographic space) read as those characters ("Ｋ２－１７号" -> "K二-十七号"),
// and digits turned into Chinese numerals ("105" and "１０５" -> "一百零五", "A005"
// keeps its letter); the engine would otherwise drop the inner zero.
QString chineseNumerals(const QString &text);

// The voice of this machine: the VMQ_SPEECH_LOG file when that variable is set,
// otherwise libespeak-ng. Never fails: a machine without sound gets a voice that
// speaks into nothing. `maxPending` > 0 bounds the texts waiting to be spoken:
// an asynchronous text that finds that many waiting drops the oldest waiting
// asynchronous ones (a flood of requests must not queue hours of speech).
std::unique_ptr<Voice> createVoice(std::size_t maxPending = 0);

// The two backends createVoice() chooses between, for callers that must pick one.
// The log voice appends "async" or "sync", a tab and the text as given (UTF-8, one
// line per text) to `path`.
std::unique_ptr<Voice> createLogVoice(const QString &path);
std::unique_ptr<Voice> createEspeakVoice(std::size_t maxPending = 0);

} // namespace vm
