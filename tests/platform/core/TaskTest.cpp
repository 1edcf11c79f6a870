/*
 * Checks engine::Task, a handle to work that runs on a TaskPool, through its value, its error,
 * cancelling and waiting. Copies of a handle share one result, which Get waits for and then
 * returns or rethrows. Where work captures locals of a test by reference, the test waits for its
 * tasks before those locals go away.
 */
#include "platform/core/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <oneapi/tbb/info.h>

namespace {

using engine::Task;
using engine::TaskCancelled;
using engine::TaskPool;

// Returns the message of the error that Get throws. The caller names Error and T is deduced; an
// exception of another type passes through and fails the test.
template <class Error, class T>
std::string ErrorText(const Task<T>& task) {
    try {
        task.Get();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(TaskTest, GetReturnsTheValueToEveryCopy) {
    Task<std::string> text = Task<std::string>::Run([] { return std::string(1000, 'x'); });
    const Task<std::string> copy = text;
    EXPECT_EQ(copy.Get().size(), 1000u);
    EXPECT_TRUE(text.IsDone());
    // Equal addresses show that copies refer to one stored value, not to two equal strings.
    EXPECT_EQ(&text.Get(), &copy.Get());
    EXPECT_EQ(text.Exception(), nullptr);

    Task<std::unique_ptr<int>> owned =
        Task<std::unique_ptr<int>>::Run([] { return std::make_unique<int>(7); });
    // Get gives a reference into the shared result, so moving from it leaves the task with an
    // empty pointer.
    std::unique_ptr<int> taken = std::move(owned.Get());
    EXPECT_EQ(*taken, 7);
}

TEST(TaskTest, VoidTaskRunsItsWorkBeforeItIsDone) {
    std::atomic<bool> ran = false;
    Task<void> task = Task<void>::Run([&] { ran = true; });
    task.Wait();
    EXPECT_TRUE(task.IsDone());
    EXPECT_TRUE(ran);
    task.Get();
    EXPECT_EQ(task.Exception(), nullptr);
}

TEST(TaskTest, ErrorOfTheWorkIsRethrownAndVisible) {
    Task<int> failed = Task<int>::Run([]() -> int { throw std::runtime_error("disk full"); });
    Task<void> failedVoid = Task<void>::Run([] { throw std::logic_error("bad state"); });

    EXPECT_EQ(ErrorText<std::runtime_error>(failed), "disk full");
    EXPECT_EQ(ErrorText<std::logic_error>(failedVoid), "bad state");
    ASSERT_NE(failed.Exception(), nullptr);
    EXPECT_THROW(std::rethrow_exception(failed.Exception()), std::runtime_error);
    EXPECT_TRUE(failedVoid.IsDone());
}

TEST(TaskTest, CancelStopsOnlyTasksThatHaveNotStarted) {
    // With a single worker the blocked first task keeps the second one in the queue, so it can be
    // cancelled before it starts.
    TaskPool pool(1);
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Task<int> running = Task<int>::Run(
        [&] {
            started.set_value();
            released.wait();
            return 1;
        },
        pool);
    // Without this wait, the Cancel below could reach the first task before it has started and
    // cancel it.
    started.get_future().wait();

    std::atomic<bool> queuedRan = false;
    Task<int> queued = Task<int>::Run(
        [&] {
            queuedRan = true;
            return 2;
        },
        pool);
    queued.Cancel();
    EXPECT_TRUE(queued.IsDone());
    queued.Cancel();
    running.Cancel();
    EXPECT_FALSE(running.IsDone());

    // The worker is blocked until this point; calling WaitAll first would never return.
    release.set_value();
    pool.WaitAll();
    EXPECT_EQ(running.Get(), 1);
    running.Cancel();
    EXPECT_EQ(running.Get(), 1);
    EXPECT_FALSE(queuedRan);
    EXPECT_EQ(ErrorText<TaskCancelled>(queued), TaskCancelled().what());
    EXPECT_THROW(std::rethrow_exception(queued.Exception()), TaskCancelled);
}

TEST(TaskTest, WaitAllCoversManyTasksAndTheTasksTheyStart) {
    constexpr int kCount = 500;
    std::atomic<int> children = 0;
    std::vector<Task<int>> tasks;
    for (int i = 0; i < kCount; ++i) {
        tasks.push_back(Task<int>::Run([i, &children] {
            // The child's handle is dropped at once, so WaitAll alone ensures that the child has
            // run before children is read.
            Task<void>::Run([&children] { ++children; });
            return i * i;
        }));
    }
    TaskPool::Instance().WaitAll();

    EXPECT_EQ(children, kCount);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(tasks[i].IsDone()) << i;
        EXPECT_EQ(tasks[i].Get(), i * i);
    }
}

TEST(TaskTest, TasksRunInParallel) {
    // The pool sizes itself from the threads this process may run on, not from the machine's.
    if (tbb::info::default_concurrency() < 3) {
        GTEST_SKIP() << "the pool has a single worker on this machine";
    }
    // Each task waits for the other to start; a pool that ran them one after the other would
    // give up after the time-out instead of hanging.
    std::atomic<int> arrived = 0;
    // Gives false if the other task has not arrived within 20 seconds.
    auto meet = [&arrived] {
        ++arrived;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return arrived >= 2;
    };
    Task<bool> first = Task<bool>::Run(meet);
    Task<bool> second = Task<bool>::Run(meet);
    EXPECT_TRUE(first.Get());
    EXPECT_TRUE(second.Get());
}

}  // namespace
