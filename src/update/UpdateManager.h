#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot/GameMain.h"
#include "platform/archive/ArchiveUnpackJob.h"
#include "platform/core/Sha256Digest.h"
#include "platform/net/ResumableDownload.h"
#include "platform/net/TransferLimits.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Routine.h"
#include "platform/scene/SceneObject.h"
#include "records/MinimalBundles.h"
#include "records/VersionConfig.h"
#include "update/UpdateLanguage.h"
#include "update/UpdateUI.h"

// The update driver, on the boot object's child "UpdateManager": before that object's first frame
// it removes the temporary files that an earlier run ended in the middle of a write left in the
// writable data folder (engine::TemporaryFileSweep), makes the background download manager (in
// every package kind, the editor too), starts analytics, loads the update screen's strings, shows
// the screen and runs the update as one guarded chain of step routines; on success it hands over to
// GameMain::StartGame.
//
// Every step begins by looking at `hasError` and does nothing once a step has failed: the failed
// step shows its dialog, and the dialog's confirm either quits or runs the start-up again.
// Unpacking runs on a worker thread; everything else on the main thread.
//
// How the pieces meet. The driver is a component of the boot scene (scene), so it runs in the
// world's frame and its steps are routines that wait on the frame, never on a thread. It reads and
// writes the version records (records: VersionConfig, MinimalBundles) as plain data; fetches them and
// the archives with web requests (net), which a routine awaits; hands each archive to an
// ArchiveUnpackJob (archive), which unpacks on the task pool into the persistent path through the
// durable writers (files) while a routine polls its progress for the screen (UpdateUI, with the
// strings of UpdateLanguage). Analytics go through BaseAPI (services); a minimal package's remaining
// sub-packages go to the BackgroundDownloadManager (download). The hand-over is GameMain::StartGame
// (boot), which loads the game modules out of the installed bundles.
class UpdateManager : public engine::Component {
public:
    engine::Ref<GameMain> m_GameMain;
    engine::Ref<engine::SceneObject> m_UpdatePrefab;
    engine::Ref<UpdateUI> ui;
    std::unique_ptr<UpdateLanguage> m_Lan;
    int32_t m_CDNIndex = 0;
    std::vector<std::uint8_t> inApkZip;
    PatchCommon::VersionConfig versionConfig;
    std::vector<int32_t> patchVersions;
    static constexpr int32_t DownloadFullPatchesVersionGapThreshold = 3;
    bool hasError = false;
    PatchCommon::MinimalBundles minimalBundles;
    std::vector<std::uint8_t> firstMinimalBundleBytes;

    UpdateManager();
    ~UpdateManager() override;

    // Analytics start-up: switch on, initialise, "sdkcshcg", "sp".
    static void InitTongJiSDK();

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void StartUp();
    void StartUpdate();
    engine::Routine UpdateCoroutine();
    engine::Routine UpdateCoroutine_FullBundle();
    engine::Routine UpdateCoroutine_MinimalBundle(std::string minimalBundlesJson);
    void StartGame();
    void StartGameImp();
    void ClearAllPersistentData();
    void SetInfo(const std::string& info);
    void SetProgress(float progress);
    void ShowDialog(const std::string& message, bool showCancel, std::function<void()> onConfirm,
                    std::function<void()> onCancel);
    void UnloadUpdatePrefab();
    void OnUnexpectedError(const std::exception_ptr& error);

    // The shipped resources and the local configuration.
    engine::Routine RequestInApkZip();
    engine::Routine DecompressInApkZip();
    engine::Routine WriteLocalVersionFile();
    // The remote check and the patches.
    engine::Routine DownloadRemoteVersionFile();
    // With app.json's "requireSignedRecords", fetches the signature of the `record` fetched from
    // `address` and fails the step (the record's dialog) unless a key of "moduleKeys" verifies it.
    engine::Routine CheckRemoteRecordSignature(std::string address,
                                               std::shared_ptr<engine::WebRequest> record);
    // A stored index outside `config`'s CDN list (the CDN was taken out of the configuration) is
    // logged and replaced by 0, so the device updates from the first CDN instead of failing.
    void KeepCdnIndexInside(const PatchCommon::VersionConfig& config, const std::string& source);
    // One archive the update downloads, as its record lists it. `contentName` names what it holds
    // for its partial file (engine::ResumableDownload::PathFor), so that it resumes from any CDN.
    struct PlannedArchive {
        std::string address;
        std::string contentName;
        int32_t version = 0;  // a patch's version; 0 for the full patch
        int64_t size = 0;
        engine::TransferLimits limits;
        std::optional<engine::Sha256Digest::Value> sha256;
    };
    static std::filesystem::path PartialPath(const PlannedArchive& patch);
    // The patches the remote record asks for: the full patch, or each version's patch in order.
    std::vector<PlannedArchive> PlannedPatches() const;
    // Removes the partial downloads of the persistent path that no planned patch and no sub-package of
    // the minimal-package list will resume (a version the record no longer asks for, a replaced
    // archive), once the remote record has told what is planned.
    void SweepUnplannedPartials() const;
    engine::Routine PatchFiles();
    // Downloads the archive into its partial file, resuming what an earlier attempt left, and unpacks
    // it; with a listed digest the whole file must match it first.
    engine::Routine PatchImpl(PlannedArchive archive);
    // The finished download's bytes; otherwise the reason is logged and the step fails with the
    // patch's dialog, before anything is unpacked.
    std::optional<std::vector<std::uint8_t>> DownloadedArchive(const engine::ResumableDownload& download,
                                                               const std::string& url);
    void FinishPatch();
    // The minimal package's first run.
    void PrepareMinimalBundleUpdate(const std::string& minimalBundlesJson);
    engine::Routine DownloadFirstMinimalBundle();
    engine::Routine DecompressFirstMinimalBundle();
    void InitBackgroundDownload();

    // A failed step: record it, show its dialog with the confirm button only.
    void FailStep(const std::string& dialogKey, bool confirmQuits);
    // A failed unpacking: the dialog of `dialogKey`, or the one of too little free space.
    void FailUnpacking(const ArchiveUnpackJob& job, const std::string& dialogKey, bool confirmQuits);
    void FailForSpace(std::uint64_t missingBytes, bool confirmQuits);
    void FailWithDialog(const std::string& text, bool confirmQuits);
    // Whether the persistent path has room for an archive of this size; else the step fails.
    bool HasSpaceFor(int64_t archiveBytes, const std::string& address);
    std::string Text(const std::string& key) const;
    void ShowUnpackProgress(int32_t done, int32_t total);

    // Awaits an unpacking on a worker thread, showing its progress every 0.1 s; the job's Result()
    // tells how it ended.
    engine::Routine AwaitUnpacking(const ArchiveUnpackJob& job);
    std::string PersistentFile(const std::string& name) const;

    bool m_fetchedInApkZip = false;
    bool m_fetchedFirstMinimalBundle = false;
};
