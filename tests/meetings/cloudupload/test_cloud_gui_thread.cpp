// The client blocks its calling thread, so it refuses the application's GUI thread (a debug build
// stops at the assertion) and a thread without an application object to run its event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "utilities/cloudupload/cloud_proto_https.h"

namespace {

// Nothing listens on the discard port: the request would fail fast if it were ever sent.
const std::string kUrl = "https://127.0.0.1:9/summary-service/vocabulary/pc/syncWords";

int GetOnGuiThread() {
  int argc = 1;
  char name[] = "test_cloud_gui_thread";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  return cloud::CloudProtoHttps::getInstance().httpsClientGet(kUrl, "", nullptr, nullptr);
}

}  // namespace

#ifndef QT_NO_DEBUG
TEST(CloudGuiThreadDeathTest, RequestOnTheGuiThreadAsserts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(GetOnGuiThread(), "must not run on the GUI thread");
}
#else
TEST(CloudGuiThreadTest, RequestOnTheGuiThreadIsRefused) { EXPECT_EQ(GetOnGuiThread(), -1); }
#endif

TEST(CloudGuiThreadTest, RequestWithoutApplicationIsRefused) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  int httpCode = -1;
  EXPECT_EQ(cloud::CloudProtoHttps::getInstance().httpsClientPost(kUrl, "{}", "", &httpCode), -1);
  EXPECT_EQ(httpCode, 0);
}
