#pragma once

#include <string>

#include "download/DownloadTask.h"

class BackgroundDownloadManager;

// One single resource bundle asked for by name: downloaded from the download root + `bundleName`
// with each of its path segments percent-encoded (RFC 3986 unreserved characters and the slashes
// stay, so a blank or a '#' in a name reaches the server as part of it), and written to the
// persistent path + `bundleName` through the manager's WriteFileAsyncSafe, which leaves a file
// already there untouched. A failed download sends the task back to waiting. A failed write is
// logged and ends the task unfinished, with WriteFailed set: whoever waits for the bundle must not
// go on to a file that is not there, and the manager does not start the task again by itself, so a
// full disk does not make it download again and again; a new request for the name replaces it. A
// task whose write succeeded, or found the file there, is finished.
//
// The manager checks that `bundleName` is a safe relative path before it makes a task. Main thread
// only; the manager hosts the routine and must outlive the task.
class SeperatedBundleDownloadTask final : public DownloadTask {
public:
    SeperatedBundleDownloadTask(BackgroundDownloadManager& manager, std::string bundleName);

    const std::string bundleName;

    // Whether the download ended in a write that failed; the task is not started again then.
    bool WriteFailed() const { return m_WriteFailed; }

private:
    std::string StartMessage() const override;
    engine::Routine Download() override;

    BackgroundDownloadManager& m_Manager;
    bool m_WriteFailed = false;
};
