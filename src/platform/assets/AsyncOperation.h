#pragma once

#include <string>
#include <utility>

namespace engine {

// The progress of an asynchronous engine operation (SceneManager::LoadSceneAsync). Pollable, so a
// routine can `co_await` it. Progress runs from 0 to 1 and is 1 once done; Error() is empty unless
// the operation failed. The operation's owner reports progress; main thread only.
class AsyncOperation {
public:
    bool IsDone() const { return m_isDone; }
    float Progress() const { return m_progress; }
    const std::string& Error() const { return m_error; }

    void SetProgress(float progress) { m_progress = progress; }
    // Done, failed when `error` is not empty.
    void Finish(std::string error = {}) {
        m_isDone = true;
        m_progress = 1.0f;
        m_error = std::move(error);
    }

private:
    bool m_isDone = false;
    float m_progress = 0.0f;
    std::string m_error;
};

}  // namespace engine
