#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text.h"
#include "tests/support/private_instance_lock.h"

namespace Murmurel::test {

namespace {

using platform::InstanceLock;

// A name of this run only, so parallel runs and a running applet do not meet.
std::u16string UniqueLockName() {
  std::random_device seed;
  return platform::AnsiToUtf16("MURMUREL-TEST-" + std::to_string(seed()) + std::to_string(seed()));
}

TEST(InstanceLock, SecondAcquireFailsUntilTheFirstIsReleased) {
  PrivateInstanceLock lockFolder;
  const std::u16string name = UniqueLockName();
  InstanceLock first = InstanceLock::Acquire(name);
  ASSERT_TRUE(first.IsHeld());
  EXPECT_FALSE(first.HeldElsewhere());
  InstanceLock second = InstanceLock::Acquire(name);
  EXPECT_FALSE(second.IsHeld());
  // Another copy, and nothing else, is what the second attempt reports.
  EXPECT_TRUE(second.HeldElsewhere());
  EXPECT_EQ(second.FailureText(), u"");
  // A failed attempt must not have disturbed the holder.
  EXPECT_TRUE(first.IsHeld());
  EXPECT_FALSE(InstanceLock::Acquire(name).IsHeld());

  first.Release();
  EXPECT_FALSE(first.IsHeld());
  first.Release();  // twice is harmless
  InstanceLock again = InstanceLock::Acquire(name);
  EXPECT_TRUE(again.IsHeld());
}

TEST(InstanceLock, DifferentNamesDoNotConflictAndMovesKeepTheLock) {
  PrivateInstanceLock lockFolder;
  InstanceLock a = InstanceLock::Acquire(UniqueLockName());
  const std::u16string nameB = UniqueLockName();
  InstanceLock b = InstanceLock::Acquire(nameB);
  ASSERT_TRUE(a.IsHeld());
  ASSERT_TRUE(b.IsHeld());
  InstanceLock moved = std::move(b);
  EXPECT_FALSE(b.IsHeld());
  EXPECT_TRUE(moved.IsHeld());
  EXPECT_FALSE(InstanceLock::Acquire(nameB).IsHeld());
  { InstanceLock scoped = std::move(moved); }
  EXPECT_TRUE(InstanceLock::Acquire(nameB).IsHeld());
}

}  // namespace

}  // namespace Murmurel::test
