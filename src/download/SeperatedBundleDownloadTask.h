#pragma once

#include <string>

#include "download/DownloadTask.h"

class BackgroundDownloadManager;

// One single resource bundle asked for by name: downloaded from the download root + `bundleName`
// with each of its path segments percent-encoded (RFC 3986 unreserved characters and the slashes
// stay, so a blank or a '#' in a name reaches the server as part of it), and written to the
// persistent path + `bundleName` through the manager's WriteFileAsyncSafe, which leaves a file
// already there untouched. A failed download sends the task back to waiting; once
// the write has ended the task is finished, whether the write succeeded or not (a failed write is
// logged), so a full disk does not make it download again and again.
//
// The manager checks that `bundleName` is a safe relative path before it makes a task. Main thread
// only; the manager hosts the routine and must outlive the task.
class SeperatedBundleDownloadTask final : public DownloadTask {
public:
    SeperatedBundleDownloadTask(BackgroundDownloadManager& manager, std::string bundleName);

    const std::string bundleName;

private:
    std::string StartMessage() const override;
    engine::Routine Download() override;

    BackgroundDownloadManager& m_Manager;
};
