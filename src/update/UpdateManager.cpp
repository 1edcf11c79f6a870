/*
 * Brings the installed resources up to the remote version and then starts the game. Start leads
 * through StartUp and StartUpdate into one coroutine, which takes the minimal or the full branch;
 * the steps run in a fixed order, because later ones read what earlier ones left in the persistent
 * folder and in members such as versionConfig and patchVersions. A step that fails shows a dialog
 * and sets hasError, which stops the steps after it. The remote record replaces the local one only
 * after the planned patches are unpacked, so an interrupted run is planned again from the old
 * version.
 */
#include "update/UpdateManager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "boot/MonoTool.h"
#include "boot/SafeCoroutineRunner.h"
#include "download/BackgroundDownloadManager.h"
#include "platform/archive/ArchiveUnpackJob.h"
#include "platform/core/CompositeFormat.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/files/DurableFile.h"
#include "platform/files/FreeSpace.h"
#include "platform/files/InputFile.h"
#include "platform/files/TemporaryFileSweep.h"
#include "platform/host/Application.h"
#include "platform/host/BuiltinResources.h"
#include "platform/host/Settings.h"
#include "platform/host/TransferPolicy.h"
#include "platform/net/PartialFile.h"
#include "platform/net/ResumableDownload.h"
#include "platform/net/WebAddress.h"
#include "platform/net/WebFetcher.h"
#include "platform/net/WebRequest.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"
#include "records/RecordReader.h"
#include "records/VersionRecordError.h"
#include "services/BaseAPI.h"
#include "update/RecordSignature.h"

KEEL_COMPONENT(UpdateManager, m_GameMain, m_UpdatePrefab, ui);

namespace {

namespace fs = std::filesystem;

constexpr double kRefreshSeconds = 0.1;
constexpr double kFirstBundleRefreshSeconds = 0.2;
// Takes the place of a size when the record has no entry for a patch version. The space check and
// the progress text use it like a size, while ListedBytes turns it into 0 for the download.
constexpr int64_t kUnknownPatchSize = 1000;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

const engine::Application& App() { return engine::World::Instance().GetApplication(); }

// A file that cannot be opened reads as empty text, without an error. For the stamp that means the
// same as having none: the resources are installed again.
std::string ReadTextFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// The stamp and the local configuration decide what the next start does: they appear whole or
// not at all, also after a power loss.
void WriteTextFile(const fs::path& file, const std::string& text) {
    // ClearAllPersistentData removes the persistent folder itself, so it may have to be made again
    // before a file can go into it.
    fs::create_directories(file.parent_path());
    engine::DurableFile::Write(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

PatchCommon::VersionConfig ReadVersionConfig(const std::vector<std::uint8_t>& bytes, const std::string& source) {
    std::istringstream input(std::string(bytes.begin(), bytes.end()));
    return PatchCommon::VersionConfig::ReadFrom(input, source);
}

// The remote record, refused when it came over the network and names anything but web addresses:
// it must not send the player to its own disk. The shipped record is trusted with any address
// (tests and the demo serve a folder), and so is a record it points at on the disk.
PatchCommon::VersionConfig ReadRemoteVersionConfig(const std::vector<std::uint8_t>& bytes,
                                                   const std::string& source) {
    PatchCommon::VersionConfig config = ReadVersionConfig(bytes, source);
    if (!engine::IsWebAddress(source)) {
        return config;
    }
    // One bad address refuses the whole record, even if the current CDN index points at another
    // entry. The exception leaves through UpdateCoroutine and ends in OnUnexpectedError, whose
    // dialog quits instead of offering a retry.
    for (const PatchCommon::CDN& cdn : config.cdns) {
        if (!engine::IsWebAddress(cdn.patchUrl)) {
            throw PatchCommon::VersionRecordError(source + ": patchUrl \"" + cdn.patchUrl +
                                                  "\" is not an http or https address");
        }
    }
    return config;
}

engine::TransferPolicy Policy() {
    return engine::TransferPolicy(App());
}

std::shared_ptr<engine::WebRequest> Fetch(std::string address, const engine::TransferLimits& limits,
                                          const engine::WebRequestOptions& options = {}) {
    return engine::World::Instance().GetWebFetcher().Get(std::move(address), limits, options);
}

// A size the record lists; the placeholder of a patch it gives no size for is not one.
std::uint64_t ListedBytes(int64_t size) {
    // A negative, zero or placeholder size gives 0, which also keeps a negative one from turning
    // into a huge unsigned number. A record that really lists 1000 bytes is treated as giving no
    // size.
    return size > 0 && size != kUnknownPatchSize ? static_cast<std::uint64_t>(size) : 0;
}

double SecondsSince(double start) { return engine::World::Instance().GetClock().Now() - start; }

double Now() { return engine::World::Instance().GetClock().Now(); }

// A process killed in the middle of a write (an unpack, a download) leaves its temporary files for
// good; they go before this start writes anything. Those of this process are left alone.
void SweepTemporaryFiles() {
    const std::string& writable = App().PersistentDataPath();
    if (writable.empty()) {
        return;
    }
    const engine::Outcome<engine::TemporaryFileSweep::Removed> swept =
        engine::TemporaryFileSweep::Sweep(writable);
    if (!swept.IsSuccess()) {
        engine::Log::Warning("[UpdateManager] " + swept.GetError());
    } else if (swept.GetValue().files > 0) {
        engine::Log::Info("[UpdateManager] 清理中断写入留下的临时文件 " +
                          std::to_string(swept.GetValue().files) + " 个, 共 " +
                          std::to_string(swept.GetValue().bytes) + " 字节");
    }
}

}  // namespace

UpdateManager::UpdateManager() = default;

UpdateManager::~UpdateManager() = default;

void UpdateManager::InitTongJiSDK() { GameDll::BaseAPI::StartAnalytics(); }

void UpdateManager::Start() { StartUp(); }

// The callback in StartGameImp destroys only the driver's own object and relies on this to take
// the update screen away with it.
void UpdateManager::OnDestroy() { UnloadUpdatePrefab(); }

// Also the way back in after a failure, when the player confirms a dialog that retries, so
// everything here has to bear being run again. Stopping the routines first keeps two update flows
// from writing to the same folder, and the string table is loaded once and kept for later rounds.
void UpdateManager::StartUp() {
    StopAllRoutines();
    SweepTemporaryFiles();
    // Every package kind has the manager for the game modules to ask; only a minimal package's
    // first-run flow gives it a list, and without one it stays idle.
    BackgroundDownloadManager::CreateInstance(GetWorld());
    InitTongJiSDK();
    GameDll::BaseAPI::TongJi_Track("dl");
    GameDll::BaseAPI::TongJi_Track("cshkj");
    if (!m_Lan) {
        m_Lan = std::make_unique<UpdateLanguage>();
        m_Lan->Init();
        ui->Init(*m_Lan);
    }
    if (App().IsEditor()) {
        engine::Log::Info("[UpdateManager] 编辑器环境，跳过更新流程");
        StartGameImp();
        return;
    }
    StartUpdate();
    GameDll::BaseAPI::TongJi_Track("cshjs");
}

void UpdateManager::StartUpdate() {
    engine::Log::Info("[UpdateManager] 启动资源更新流程");
    m_CDNIndex = 0;
    // A retry must not inherit the failed run's flags: with hasError still set the steps would
    // return at once and the game would never start.
    hasError = false;
    m_fetchedInApkZip = false;
    if (m_UpdatePrefab) {
        m_UpdatePrefab->SetActive(true);
    }
    engine::Settings& settings = GetWorld().GetSettings();
    // The key is deleted after the clearing, so a process killed in between clears again at the
    // next start. It has to happen before the coroutine looks at the app.version stamp: with the
    // stamp gone, a full package unpacks its archive again.
    if (settings.HasKey("clear_data_flag")) {
        ClearAllPersistentData();
        settings.DeleteKey("clear_data_flag");
    }
    if (settings.HasKey("UpdateManager.CDNIndex")) {
        // Taken as stored, so it may be negative or past the end of the list. KeepCdnIndexInside
        // corrects it once a record has been read and before it picks an address.
        m_CDNIndex = settings.GetInt("UpdateManager.CDNIndex", 0);
    }
    // Only exceptions, such as those for a malformed record, reach OnUnexpectedError. Failures
    // that a step expects go through FailWithDialog, and the coroutine then runs to its end in the
    // normal way.
    StartRoutine(SafeCoroutineRunner::Run(UpdateCoroutine(),
                                          [this](std::exception_ptr error) { OnUnexpectedError(error); }));
}

engine::Routine UpdateManager::UpdateCoroutine() {
    std::optional<std::string> minimal = GetWorld().GetResources().Load("minimal_bundles");
    // The presence of the resource decides, whatever it contains; a list without entries is
    // refused later, in PrepareMinimalBundleUpdate.
    GameMain::GetInstance().m_IsMinimalBundlesPackage = minimal.has_value();
    if (minimal) {
        co_await UpdateCoroutine_MinimalBundle(std::move(*minimal));
    } else {
        co_await UpdateCoroutine_FullBundle();
    }
}

engine::Routine UpdateManager::UpdateCoroutine_FullBundle() {
    engine::Log::Info("[UpdateManager] 启动整包更新流程");
    // After a change of app version this step empties the persistent folder, so the package's
    // version file can only be written after it. The remote step comes last because it takes its
    // address and the installed version from that file.
    co_await RequestInApkZip();
    co_await DecompressInApkZip();
    co_await WriteLocalVersionFile();
    co_await DownloadRemoteVersionFile();
    // No planned patch means that the local version equals or exceeds the remote one. The local
    // version file then stays as it is, and the game starts at once.
    if (!hasError && !patchVersions.empty()) {
        co_await PatchFiles();
    }
    if (!hasError) {
        StartGame();
    }
}

engine::Routine UpdateManager::UpdateCoroutine_MinimalBundle(std::string minimalBundlesJson) {
    engine::Log::Info("[UpdateManager] 启动小包更新流程");
    PrepareMinimalBundleUpdate(minimalBundlesJson);
    co_await WriteLocalVersionFile();
    co_await DownloadRemoteVersionFile();
    // Must come before the patches: both unpack over existing files, so a sub-package unpacked
    // later would put its copies back over patched ones of the same name.
    co_await DownloadFirstMinimalBundle();
    co_await DecompressFirstMinimalBundle();
    if (!hasError && !patchVersions.empty()) {
        co_await PatchFiles();
    }
    if (!hasError) {
        // The manager gets its list before the game starts, so game modules that ask it do not
        // find it idle.
        InitBackgroundDownload();
        StartGame();
    }
}

void UpdateManager::StartGame() {
    SetInfo(Text("updateSuccess"));
    SetProgress(1.0f);
    StartGameImp();
}

void UpdateManager::StartGameImp() {
    GameDll::BaseAPI::TongJi_Track("jzks");
    GameMain& boot = GameMain::GetInstance();
    if (App().IsEditor()) {
        // The editor skips the update flow, so no remote record was read and versionConfig has no
        // version to hand over.
        boot.GameResVersion = 999;
    } else {
        engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] 客户端版本{0}.{1}",
                                                          App().Version(), versionConfig.resVersion));
        boot.GameResVersion = versionConfig.resVersion;
    }
    // The version is already set at this point. Without a game object nothing else happens, and
    // the driver and its screen stay.
    if (!m_GameMain) {
        return;
    }
    // The callback runs at a time the game chooses, so it holds a Ref that tests false once the
    // driver is gone, where a bare this would dangle.
    engine::Ref<UpdateManager> self(this);
    m_GameMain->StartGame([self] {
        // The driver may be gone already, and its string table with it.
        if (!self) {
            return;
        }
        if (self->m_Lan) {
            self->m_Lan->UnInit();
        }
        self->m_Lan.reset();
        self->GetWorld().Destroy(self->GetSceneObject());
    });
}

void UpdateManager::ClearAllPersistentData() {
    engine::Log::Info("[UpdateManager] 开始删除PersistentData");
    const fs::path folder = KSN::MonoTool::GetPersistentPath();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        engine::Log::Info("[UpdateManager] PersistentData不存在，无需删除");
        return;
    }
    fs::remove_all(folder, error);
    if (error) {
        engine::Log::Error("[UpdateManager] 删除PersistentData失败");
        engine::Log::Error(error.message());
        return;
    }
    engine::Log::Info("[UpdateManager] 删除PersistentData成功");
}

void UpdateManager::SetInfo(const std::string& info) {
    if (ui) {
        ui->SetInfo(info);
    }
}

void UpdateManager::SetProgress(float progress) {
    if (ui) {
        ui->SetProgress(progress);
    }
}

void UpdateManager::ShowDialog(const std::string& message, bool showCancel, std::function<void()> onConfirm,
                               std::function<void()> onCancel) {
    if (ui) {
        ui->ShowDialog(message, showCancel, std::move(onConfirm), std::move(onCancel));
    }
}

void UpdateManager::UnloadUpdatePrefab() {
    if (m_UpdatePrefab) {
        GetWorld().Destroy(*m_UpdatePrefab);
    }
    // With the pointer cleared, a second call does nothing.
    m_UpdatePrefab = nullptr;
}

// Rethrows the stored exception to find out its type. engine::Exception is caught first because
// its stack trace goes into the dialog too; the other types leave that part empty. hasError is not
// touched: the coroutine that threw is already over, and confirming quits the application.
void UpdateManager::OnUnexpectedError(const std::exception_ptr& error) {
    std::string message;
    std::string stackTrace;
    try {
        std::rethrow_exception(error);
    } catch (const engine::Exception& failure) {
        message = failure.what();
        stackTrace = failure.StackTrace();
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
        message = "unknown error";
    }
    ShowDialog(Text("updateUnknownError") + "\n" + "<size=16>" + message + "</size>" + "<size=16>" + stackTrace +
                   "</size>",
               false, [] { engine::World::Instance().GetApplication().Quit(); }, nullptr);
    engine::Log::Exception(error);
}

void UpdateManager::FailStep(const std::string& dialogKey, bool confirmQuits) {
    FailWithDialog(Text(dialogKey), confirmQuits);
}

void UpdateManager::FailUnpacking(const ArchiveUnpackJob& job, const std::string& dialogKey,
                                  bool confirmQuits) {
    // When space ran out, the dialog names the missing amount; any other cause gets the text of
    // the step that failed.
    if (job.MissingBytes() > 0) {
        FailForSpace(job.MissingBytes(), confirmQuits);
    } else {
        FailStep(dialogKey, confirmQuits);
    }
}

// The amount is shown in megabytes of 1024 * 1024 bytes: 5242880 missing bytes put 5.0 into the
// text.
void UpdateManager::FailForSpace(std::uint64_t missingBytes, bool confirmQuits) {
    FailWithDialog(engine::CompositeFormat::Format(Text("errorNotEnoughSpace"),
                                                   static_cast<double>(missingBytes) / kBytesPerMegabyte),
                   confirmQuits);
}

// The expected failures of all steps end here, and only here is hasError set. That does not stop
// the calling coroutine, which must return by itself. Steps that read the package's own files pass
// true, so confirming quits; steps that depend on the network pass false, so confirming begins
// again at StartUp.
void UpdateManager::FailWithDialog(const std::string& text, bool confirmQuits) {
    hasError = true;
    engine::Ref<UpdateManager> self(this);
    std::function<void()> onConfirm;
    if (confirmQuits) {
        onConfirm = [] { engine::World::Instance().GetApplication().Quit(); };
    } else {
        // The dialog can be confirmed after the driver is destroyed; the Ref then tests false and
        // nothing is started.
        onConfirm = [self] {
            if (self) {
                self->StartUp();
            }
        };
    }
    ShowDialog(text, false, std::move(onConfirm), nullptr);
}

// Gives an empty string for an unknown key and also once the table is released, so a late caller
// needs no check of its own.
std::string UpdateManager::Text(const std::string& key) const { return m_Lan ? m_Lan->get_text(key) : std::string(); }

void UpdateManager::ShowUnpackProgress(int32_t done, int32_t total) {
    // Before the first entry is done there is nothing to show, and a total of 0 would divide by
    // zero. With 3 of 12 entries done the text gets 25 and the bar 0.25.
    if (done < 1 || total < 1) {
        return;
    }
    const float ratio = static_cast<float>(done) / static_cast<float>(total);
    SetInfo(engine::CompositeFormat::Format(Text("decompressingInApkZip"), ratio * 100.0f));
    SetProgress(ratio);
}

engine::Routine UpdateManager::RequestInApkZip() {
    if (hasError) {
        co_return;
    }
    const std::string stampFile = KSN::MonoTool::GetPersistentPath() + "app.version";
    const std::string stamp = fs::exists(stampFile) ? ReadTextFile(stampFile) : std::string();
    // The stamp is the version whose archive was last unpacked completely. The strings must be
    // equal, so a downgrade also clears the folder and unpacks again, not only an upgrade.
    if (stamp == App().Version()) {
        engine::Log::Info("[UpdateManager] APK内资源zip已解压");
        co_return;
    }
    engine::Log::Info("[UpdateManager] AppVersion比对不通过 APK:" + App().Version() + " Persistent:" + stamp);
    SetInfo(Text("startDecompressInApkZip"));
    // Clearing takes the old stamp away before the fetch begins. If a later step fails or the
    // process dies, the next start finds no stamp and does all of this again.
    ClearAllPersistentData();
    const double start = Now();
    // The package's own archive: as large as the package is.
    auto request = Fetch(KSN::MonoTool::GetDataPath() + "pack.zip", {});
    engine::Log::Info("[UpdateManager] 开始请求APK内资源zip文件");
    co_await request;
    engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] APK内资源zip文件请求结束，耗时{0:F2}s",
                                                      SecondsSince(start)));
    if (!request->Error().empty()) {
        engine::Log::Error("[UpdateManager] APK内资源zip文件请求错误");
        engine::Log::Error(request->Error());
        FailStep("errorFetchInApkZip", true);
        co_return;
    }
    inApkZip = request->TakeData();
    // This flag, not the size of inApkZip, makes the next step run, so an archive of zero bytes
    // still reaches the unpacker and its result check instead of being passed over.
    m_fetchedInApkZip = true;
}

engine::Routine UpdateManager::DecompressInApkZip() {
    if (hasError || !m_fetchedInApkZip) {
        co_return;
    }
    engine::Log::Info("[UpdateManager] 开始解压APK内资源zip");
    const double start = Now();
    const std::string persistent = KSN::MonoTool::GetPersistentPath();
    auto job = ArchiveUnpackJob::Start(std::move(inApkZip), ArchiveUnpackJob::Format::Zip, persistent,
                                       engine::ExistingFiles::Replace);
    // A moved-from container is valid but its contents are unspecified; clearing leaves it
    // definitely empty.
    inApkZip.clear();
    co_await AwaitUnpacking(*job);
    // A failed unpacking must not be stamped as current: the next start unpacks again.
    if (const engine::Outcome<> unpacked = job->Result(); !unpacked.IsSuccess()) {
        engine::Log::Error("[UpdateManager] 解压APK内资源zip失败");
        engine::Log::Error(unpacked.GetError());
        FailUnpacking(*job, "errorFetchInApkZip", true);
        co_return;
    }
    WriteTextFile(persistent + "app.version", App().Version());
    engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] 解压APK内资源zip完成，耗时{0:F2}s",
                                                      SecondsSince(start)));
}

engine::Routine UpdateManager::WriteLocalVersionFile() {
    if (hasError) {
        co_return;
    }
    const std::string localFile = KSN::MonoTool::GetPersistentPath() + "versionconfig.json";
    // An existing file is kept because after patching it is the remote record that FinishPatch
    // saved. Putting the package's copy over it would set the installed version back and download
    // the same patches again.
    if (fs::exists(localFile)) {
        engine::Log::Info("[UpdateManager] 本地VersionConfig已存在");
        co_return;
    }
    auto request = Fetch(KSN::MonoTool::GetDataPath() + "versionconfig.json", Policy().ForRecord());
    co_await request;
    if (!request->Error().empty()) {
        engine::Log::Error("[UpdateManager] APK内VersionConfig文件请求错误");
        engine::Log::Error(request->Error());
        FailStep("errorFetchInApkVersionConfig", true);
        co_return;
    }
    WriteTextFile(localFile, request->Text());
    engine::Log::Info("[UpdateManager] 已保存本地VersionConfig");
}

// The local record says where the remote one lies and which version is installed; the remote
// record then decides the patches. The download root is therefore set twice, first from the local
// record and at the end from the remote one, which may name a different patch address.
engine::Routine UpdateManager::DownloadRemoteVersionFile() {
    if (hasError) {
        co_return;
    }
    const std::string localFile = KSN::MonoTool::GetPersistentPath() + "versionconfig.json";
    std::ifstream localInput(localFile, std::ios::binary);
    const PatchCommon::VersionConfig local = PatchCommon::VersionConfig::ReadFrom(localInput, localFile);
    // Has to run before the index is used below to pick the patch and record addresses.
    KeepCdnIndexInside(local, localFile);
    SetInfo(Text("checkingVersionConfig"));
    GameMain::m_remoteAsssetsDownloadURLRoot = local.GetPatchUrl(m_CDNIndex, App().Version()) + "/";
    const std::string address = local.GetVersionConfigUrl(m_CDNIndex, App().Version());
    engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] 开始下载远程VersionFile：CDN序号{0} 地址{1}",
                                                      m_CDNIndex, address));
    auto request = Fetch(address, Policy().ForRecord());
    co_await request;
    if (!request->Error().empty()) {
        engine::Log::Error("[UpdateManager] 下载远程VersionFile错误");
        engine::Log::Error(request->Error());
        SetInfo(Text("checkingVersionConfigError"));
        FailStep("errorFetchRemoteVersionConfig", false);
        co_return;
    }
    engine::Log::Info("[UpdateManager] 下载远程VersionFile成功");
    // The check covers the bytes as received and comes before anything is parsed from them. It
    // shows its own dialog when it fails, so hasError is the only result to look at here.
    co_await CheckRemoteRecordSignature(address, request);
    if (hasError) {
        co_return;
    }
    versionConfig = ReadRemoteVersionConfig(request->Data(), address);
    // The remote record may list fewer CDNs than the local one, so an index that was valid a
    // moment ago is tested again.
    KeepCdnIndexInside(versionConfig, address);
    const int32_t remoteVersion = versionConfig.resVersion;
    engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] 远程ResVersion:{0}，本地ResVersion:{1}",
                                                      remoteVersion, local.resVersion));
    patchVersions.clear();
    // Counts down from the newest version: local 5 and remote 8 collect 8, 7, 6. It stops at the
    // threshold because from that many on PlannedPatches takes the single full patch and no longer
    // reads the individual versions. A remote version that is not higher leaves the list empty.
    for (int32_t version = remoteVersion; version > local.resVersion; --version) {
        patchVersions.push_back(version);
        if (static_cast<int32_t>(patchVersions.size()) == DownloadFullPatchesVersionGapThreshold) {
            break;
        }
    }
    // The patches are unpacked over one another, so the oldest goes first: 8, 7, 6 becomes 6, 7,
    // 8.
    std::reverse(patchVersions.begin(), patchVersions.end());
    GameMain::m_remoteAsssetsDownloadURLRoot = versionConfig.GetPatchUrl(m_CDNIndex, App().Version()) + "/";
    // Needs the finished plan, because the list of files to keep is worked out from versionConfig,
    // patchVersions and the CDN index.
    SweepUnplannedPartials();
    GameDll::BaseAPI::TongJi_Track("bbjycg");
}

// Both parameters are taken by value: the coroutine is suspended during the fetch, and a reference
// could outlive what it refers to. When signatures are not required it returns without fetching
// anything, and hasError stays clear.
engine::Routine UpdateManager::CheckRemoteRecordSignature(std::string address,
                                                          std::shared_ptr<engine::WebRequest> record) {
    if (!RecordSignature::IsRequired(App())) {
        co_return;
    }
    const std::string signatureAddress = RecordSignature::SignatureAddress(address);
    auto signature = Fetch(signatureAddress, Policy().ForSignature());
    co_await signature;
    // A signature that cannot be fetched counts as a failed check, so where signatures are
    // required a record published without one is refused as well.
    const engine::Outcome<> checked =
        signature->Error().empty()
            ? RecordSignature::Check(address, record->Data(), signature->Data(), App().ModuleKeys())
            : engine::Outcome<>(engine::Failure{signatureAddress + ": " + signature->Error()});
    if (checked.IsSuccess()) {
        engine::Log::Info("[UpdateManager] the remote version configuration's signature verifies");
        co_return;
    }
    engine::Log::Error("[UpdateManager] the remote version configuration is not signed by a trusted key");
    engine::Log::Error(checked.GetError());
    SetInfo(Text("checkingVersionConfigError"));
    FailStep("errorFetchRemoteVersionConfig", false);
}

// With two CDNs a stored 1 stays, while 2 or -1 becomes 0. Only the member changes: the stored
// setting keeps its value and is read again by the next StartUpdate.
void UpdateManager::KeepCdnIndexInside(const PatchCommon::VersionConfig& config, const std::string& source) {
    if (m_CDNIndex >= 0 && static_cast<size_t>(m_CDNIndex) < config.cdns.size()) {
        return;
    }
    engine::Log::Warning(engine::CompositeFormat::Format(
        "[UpdateManager] the stored CDN index {0} is outside the {1} CDNs of {2}; CDN 0 is used", m_CDNIndex,
        static_cast<int64_t>(config.cdns.size()), source));
    m_CDNIndex = 0;
}

// The download and SweepUnplannedPartials must both get the path from here; if they differed, the
// sweep would delete a file that the download could resume. The address is not part of it, so a
// partial file can be continued from another CDN.
std::filesystem::path UpdateManager::PartialPath(const PlannedArchive& patch) {
    return engine::ResumableDownload::PathFor(KSN::MonoTool::GetPersistentPath(), patch.contentName,
                                              patch.size, patch.sha256);
}

// Turns patchVersions into downloads, in the order in which they must be unpacked. It changes
// nothing and is worked out anew for the sweep and for PatchFiles; the two agree because the
// record, the versions and the CDN index stay the same in between.
std::vector<UpdateManager::PlannedArchive> UpdateManager::PlannedPatches() const {
    const std::string base = versionConfig.GetPatchUrl(m_CDNIndex, App().Version()) + "/";
    // PatchFiles uses the same comparison for its log texts, so a change to one must be made to
    // the other.
    if (static_cast<int32_t>(patchVersions.size()) >= DownloadFullPatchesVersionGapThreshold) {
        // Every version has a full patch of this name: the version tells them apart.
        return {{.address = base + "full_patch.7z",
                 .contentName = "full_patch.7z@" + std::to_string(versionConfig.resVersion),
                 .size = versionConfig.fullPatchSize,
                 .limits = Policy().ForListedSize(versionConfig.fullPatchSize),
                 .sha256 = versionConfig.fullPatchSha256}};
    }
    std::vector<PlannedArchive> patches;
    for (const int32_t version : patchVersions) {
        const std::string name = "patch_" + std::to_string(version) + ".7z";
        // These values hold for a version that the record does not describe: the patch is still
        // fetched, with the limits for an unlisted size and without a digest to compare.
        PlannedArchive patch{.address = base + name,
                             .contentName = name,
                             .version = version,
                             .size = kUnknownPatchSize,
                             .limits = Policy().ForUnlistedSize(),
                             .sha256 = std::nullopt};
        // If the record lists a version twice, the first entry counts.
        for (const PatchCommon::PatchBundleInfo& info : versionConfig.patchFileInfos) {
            if (info.version == version) {
                patch.size = info.size;
                patch.limits = Policy().ForListedSize(info.size);
                patch.sha256 = info.sha256;
                break;
            }
        }
        patches.push_back(std::move(patch));
    }
    return patches;
}

void UpdateManager::SweepUnplannedPartials() const {
    std::vector<std::string> planned;
    for (const PlannedArchive& patch : PlannedPatches()) {
        planned.push_back(PartialPath(patch).filename().string());
    }
    // The sub-packages' partial files lie in the same folder and may still be resumed, by the
    // first download or in the background. For a full package the list is empty and this adds
    // nothing.
    for (const PatchCommon::MinimalBundleInfo& info : minimalBundles.infos) {
        planned.push_back(BatchBundleDownloadTask::PartialPath(info).filename().string());
    }
    const engine::Outcome<std::uint64_t> swept =
        engine::PartialFile::SweepExcept(KSN::MonoTool::GetPersistentPath(), planned);
    if (!swept.IsSuccess()) {
        engine::Log::Warning("[UpdateManager] " + swept.GetError());
    } else if (swept.GetValue() > 0) {
        engine::Log::Info("[UpdateManager] removed " + std::to_string(swept.GetValue()) +
                          " partial downloads that nothing resumes");
    }
}

// Downloads and unpacks one archive at a time and stops at the first failure. FinishPatch is then
// not reached, so the version file still names the old version and a retry goes through all the
// patches again, including those already unpacked.
engine::Routine UpdateManager::PatchFiles() {
    GameDll::BaseAPI::TongJi_Track("qgtc");
    GameDll::BaseAPI::TongJi_Track("rgks");
    const bool full = static_cast<int32_t>(patchVersions.size()) >= DownloadFullPatchesVersionGapThreshold;
    for (PlannedArchive& patch : PlannedPatches()) {
        engine::Log::Info((full ? "[UpdateManager] 下载全量补丁 " : "[UpdateManager] 下载补丁") +
                          patch.address);
        // Read before the move, so that the log line after it does not depend on a moved-from
        // object.
        const int32_t version = patch.version;
        co_await PatchImpl(std::move(patch));
        if (hasError) {
            co_return;
        }
        engine::Log::Info(full ? std::string("[UpdateManager] 全量补丁已解压缩")
                               : engine::CompositeFormat::Format("[UpdateManager] 补丁{0}已解压缩", version));
    }
    FinishPatch();
}

engine::Routine UpdateManager::PatchImpl(PlannedArchive archive) {
    // When the answer is no, HasSpaceFor has already shown the dialog and set hasError, and
    // PatchFiles stops on that flag.
    if (!HasSpaceFor(archive.size, archive.address)) {
        co_return;
    }
    const float archiveMegabytes = static_cast<float>(static_cast<double>(archive.size) / kBytesPerMegabyte);
    SetInfo(engine::CompositeFormat::Format(Text("fetchingRemotePatchBundle"), 0, archiveMegabytes));
    SetProgress(0.0f);
    engine::ResumableDownload download(GetWorld().GetWebFetcher(), {.address = archive.address,
                                                                    .file = PartialPath(archive),
                                                                    .limits = archive.limits,
                                                                    .listedBytes = ListedBytes(archive.size),
                                                                    .sha256 = archive.sha256});
    while (!download.Poll()) {
        const float received =
            static_cast<float>(static_cast<double>(download.DownloadedBytes()) / kBytesPerMegabyte);
        SetInfo(engine::CompositeFormat::Format(Text("fetchingRemotePatchBundle"), received, archiveMegabytes));
        // A listed size of 0 would divide by zero, so the bar then stays at 0. With 10 MB listed
        // and 2.5 MB received it stands at 0.25.
        SetProgress(archiveMegabytes > 0.0f ? received / archiveMegabytes : 0.0f);
        co_await engine::Seconds(kRefreshSeconds);
    }
    std::optional<std::vector<std::uint8_t>> bytes = DownloadedArchive(download, archive.address);
    if (!bytes) {
        co_return;
    }
    auto job = ArchiveUnpackJob::Start(std::move(*bytes), ArchiveUnpackJob::Format::SevenZip,
                                       KSN::MonoTool::GetPersistentPath(), engine::ExistingFiles::Replace);
    co_await AwaitUnpacking(*job);
    // Unpacked or not, the archive is done with: a kill before this line resumes with its last byte.
    download.Discard();
    // A patch that did not unpack completely must not be saved as the installed version.
    if (const engine::Outcome<> unpacked = job->Result(); !unpacked.IsSuccess()) {
        engine::Log::Error("[UpdateManager] 解压补丁失败 " + archive.address);
        engine::Log::Error(unpacked.GetError());
        SetInfo(Text("fetchingRemotePatchFileError"));
        FailUnpacking(*job, "errorFetchRemoteFilePatch", false);
    }
}

// Holds the job by reference, so the caller must keep it alive until this has finished. It ends in
// the same way for a successful and a failed unpacking; the caller has to look at the job's
// Result.
engine::Routine UpdateManager::AwaitUnpacking(const ArchiveUnpackJob& job) {
    while (!job.IsDone()) {
        co_await engine::Seconds(kRefreshSeconds);
        ShowUnpackProgress(job.Done(), job.Total());
    }
}

std::optional<std::vector<std::uint8_t>> UpdateManager::DownloadedArchive(
    const engine::ResumableDownload& download, const std::string& url) {
    // Only a starting value: the second condition below replaces it with the outcome of reading
    // the file, and it is never logged.
    engine::Outcome<std::vector<std::uint8_t>> bytes = engine::Failure{""};
    if (const engine::Outcome<> downloaded = download.Result(); !downloaded.IsSuccess()) {
        engine::Log::Error(download.DigestFailed() ? "[UpdateManager] 下载的资源校验失败，不解压 " + url
                                                   : "[UpdateManager] 下载远程资源错误 " + url);
        engine::Log::Error(downloaded.GetError());
    } else if (bytes = engine::InputFile::ReadBytes(download.File()); !bytes.IsSuccess()) {
        engine::Log::Error("[UpdateManager] 下载远程资源错误 " + url);
        engine::Log::Error(bytes.GetError());
        // A complete file that cannot be read is thrown away, so that a retry fetches it anew
        // instead of meeting it again.
        download.Discard();
    } else {
        return std::move(bytes).TakeValue();
    }
    // Both failures arrive here and are reported in the same way. The empty result tells the
    // caller to return, as hasError is set by then.
    SetInfo(Text("fetchingRemotePatchFileError"));
    FailStep("errorFetchRemoteFilePatch", false);
    return std::nullopt;
}

bool UpdateManager::HasSpaceFor(int64_t archiveBytes, const std::string& address) {
    // A negative size is raised to 0 first, since converting -1 to unsigned would ask for about
    // 1.8e19 bytes. Only the archive itself is counted here; space that runs out while unpacking
    // is reported by the job through MissingBytes.
    const std::uint64_t missing = engine::FreeSpace::Shortfall(
        KSN::MonoTool::GetPersistentPath(), static_cast<std::uint64_t>(std::max<int64_t>(archiveBytes, 0)));
    if (missing == 0) {
        return true;
    }
    engine::Log::Error("[UpdateManager] 存储空间不足，不下载 " + address + "：还需" +
                       std::to_string(missing) + "字节");
    FailForSpace(missing, false);
    return false;
}

std::string UpdateManager::PersistentFile(const std::string& name) const {
    return KSN::MonoTool::GetPersistentPath() + name;
}

void UpdateManager::PrepareMinimalBundleUpdate(const std::string& minimalBundlesJson) {
    const std::string stampFile = PersistentFile("app.version");
    const std::string stamp = fs::exists(stampFile) ? ReadTextFile(stampFile) : std::string();
    if (stamp != App().Version()) {
        engine::Log::Info("[UpdateManager] AppVersion比对不通过 APK:" + App().Version() + " Persistent:" + stamp);
        SetInfo(Text("startDecompressInApkZip"));
        ClearAllPersistentData();
        fs::create_directories(KSN::MonoTool::GetPersistentPath());
        // Written straight after the clearing, unlike in the full package, because there is no
        // archive to unpack here. Whether the first sub-package is complete is recorded
        // separately, by its .exist marker.
        WriteTextFile(stampFile, App().Version());
    } else {
        engine::Log::Info("[UpdateManager] AppVersion比对已通过");
    }
    minimalBundles = PatchCommon::RecordReader::Read<PatchCommon::MinimalBundles>(minimalBundlesJson, "minimal_bundles");
    // The two steps for the first sub-package take infos.front(), which is undefined on an empty
    // list.
    if (minimalBundles.infos.empty()) {
        throw engine::Exception("[UpdateManager] minimal_bundles lists no sub-package");
    }
}

engine::Routine UpdateManager::DownloadFirstMinimalBundle() {
    // Cleared ahead of the early returns because DecompressFirstMinimalBundle looks at this flag
    // alone; left over from an earlier round, it would have an emptied buffer unpacked.
    m_fetchedFirstMinimalBundle = false;
    if (hasError) {
        co_return;
    }
    const PatchCommon::MinimalBundleInfo& first = minimalBundles.infos.front();
    // The marker is written only after a complete unpacking, so its presence means that both the
    // download and the unpacking can be skipped.
    if (fs::exists(PersistentFile(first.name + ".exist"))) {
        engine::Log::Info("[UpdateManager] 首资源包已下载过");
        co_return;
    }
    const double start = Now();
    const std::string address = versionConfig.GetPatchUrl(m_CDNIndex, App().Version()) + "/" + first.name + ".7z";
    if (!HasSpaceFor(first.size, address)) {
        co_return;
    }
    // The partial file's path comes from the same function that SweepUnplannedPartials uses, so a
    // first sub-package broken off in an earlier run survives the sweep and can be continued.
    engine::ResumableDownload download(GetWorld().GetWebFetcher(),
                                       {.address = address,
                                        .file = BatchBundleDownloadTask::PartialPath(first),
                                        .limits = Policy().ForListedSize(first.size),
                                        .listedBytes = ListedBytes(first.size),
                                        .sha256 = first.sha256});
    const float archiveMegabytes = static_cast<float>(static_cast<double>(first.size) / kBytesPerMegabyte);
    while (!download.Poll()) {
        const float received =
            static_cast<float>(static_cast<double>(download.DownloadedBytes()) / kBytesPerMegabyte);
        SetInfo(engine::CompositeFormat::Format(Text("downloadingFirstMinimalBundle"), received, archiveMegabytes));
        co_await engine::Seconds(kFirstBundleRefreshSeconds);
    }
    std::optional<std::vector<std::uint8_t>> bytes = DownloadedArchive(download, address);
    if (!bytes) {
        co_return;
    }
    engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] 下载首资源包，耗时{0:F2}s", SecondsSince(start)));
    firstMinimalBundleBytes = std::move(*bytes);
    m_fetchedFirstMinimalBundle = true;
}

engine::Routine UpdateManager::DecompressFirstMinimalBundle() {
    if (!m_fetchedFirstMinimalBundle) {
        co_return;
    }
    const double start = Now();
    auto job = ArchiveUnpackJob::Start(std::move(firstMinimalBundleBytes), ArchiveUnpackJob::Format::SevenZip,
                                       KSN::MonoTool::GetPersistentPath(), engine::ExistingFiles::Replace);
    firstMinimalBundleBytes.clear();
    co_await AwaitUnpacking(*job);
    // Waits until the unpacking is over, so a process killed before that still has the downloaded
    // file. It goes after a failed unpacking too, and the retry then downloads from the beginning.
    BatchBundleDownloadTask::DiscardPartial(minimalBundles.infos.front());
    engine::Log::Info(engine::CompositeFormat::Format("[UpdateManager] 首包资源解压缩耗时{0:F2}s", SecondsSince(start)));
    // Without its marker an incomplete first sub-package is fetched again by the next run.
    if (const engine::Outcome<> unpacked = job->Result(); !unpacked.IsSuccess()) {
        engine::Log::Error("[UpdateManager] 首包资源解压失败");
        engine::Log::Error(unpacked.GetError());
        SetInfo(Text("fetchingRemotePatchFileError"));
        FailUnpacking(*job, "errorFetchRemoteFilePatch", false);
        co_return;
    }
    const std::string marker = PersistentFile(minimalBundles.infos.front().name + ".exist");
    // Only the existence of the marker is ever tested here, not its content.
    WriteTextFile(marker, "");
    engine::Log::Info("[UpdateManager] 首包资源已解压缩，写入标记到" + marker);
}

void UpdateManager::InitBackgroundDownload() {
    // The whole list is handed over, including the first sub-package that is already in place.
    BackgroundDownloadManager::CreateInstance(GetWorld()).Init(minimalBundles);
}

// Saving the remote record as the local one is what raises the installed version, so it may only
// follow the last successful patch. A failed write does not set hasError: the game still starts,
// and the next start finds the old version and patches again.
void UpdateManager::FinishPatch() {
    const engine::Outcome<> written = versionConfig.Write(KSN::MonoTool::GetPersistentPath() + "versionconfig.json");
    if (!written.IsSuccess()) {
        engine::Log::Error("[UpdateManager] 保存远程VersionConfig错误");
        engine::Log::Error(written.GetError());
        SetInfo(Text("saveVersionConfigError"));
    }
}
