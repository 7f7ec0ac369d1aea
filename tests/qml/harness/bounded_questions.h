// Asks the program questions that may never return (a loop inside it) without stopping the test:
// the questions run one after the other in a child process, each under a bound of processor time;
// one that does not return is ended and reported unanswered, and those after it are still asked
// (in a new child).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace KOV::test {

struct BoundedAnswer {
  bool answered = false;
  QByteArray answer;  // what the question gave, when answered
  QString failure;    // why there is no answer, when not
};

// Processor time a question may take in the child: far more than any answer needs, so that only
// a question that never returns reaches it (a loaded machine delays it, but spends no processor
// time of the child meanwhile).
inline constexpr int kQuestionProcessorSeconds = 1;

// ask(i) gives question i's answer (without a line break); it runs in the child, which shares
// nothing with the test afterwards. One answer per question, in order.
std::vector<BoundedAnswer> AskBounded(int count, const std::function<QByteArray(int)>& ask);

}  // namespace KOV::test
