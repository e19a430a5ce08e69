#include "platform/gameservices/FakeGameServices.h"

namespace chimney {

std::shared_ptr<FakeGameServices> FakeGameServices::Install() {
    auto fake = std::make_shared<FakeGameServices>();
    GameServices::Set(fake);
    return fake;
}

void FakeGameServices::SetSavedGame(const std::string& name, std::vector<std::uint8_t> data, std::int64_t playedSeconds) {
    Saved& saved = _saved[name];
    saved.Metadata.Filename = name;
    saved.Metadata.Revision += 1;
    saved.Metadata.TotalTimePlayedSeconds = playedSeconds;
    // The size is read before the move below takes the bytes away.
    saved.Metadata.DataSize = static_cast<std::int64_t>(data.size());
    saved.Data = std::move(data);
}

// Null means the name has no entry; a successful open creates one, so the result is then an empty
// vector. Later inserts leave the pointer valid, since std::map does not move its nodes.
const std::vector<std::uint8_t>* FakeGameServices::SavedData(const std::string& name) const {
    auto it = _saved.find(name);
    return it == _saved.end() ? nullptr : &it->second.Data;
}

void FakeGameServices::Answer(std::function<void()> completion) {
    if (_hold) {
        _held.push_back(std::move(completion));
    } else {
        completion();
    }
}

bool FakeGameServices::FlushOne() {
    if (_held.empty()) return false;
    // Taken off the queue before it runs, so a completion that asks again or flushes does not meet
    // itself there.
    auto completion = std::move(_held.front());
    _held.pop_front();
    completion();
    return true;
}

void FakeGameServices::Flush() {
    while (FlushOne()) {
    }
}

void FakeGameServices::ShowLeaderboardUI() {
    ++_shows;
    // Calls a copy, so the screen may be replaced meanwhile without destroying the running
    // function.
    if (auto show = GameServices::LeaderboardScreen()) show();
}

void FakeGameServices::Authenticate(SignInCallback callback) {
    ++_standardSignIns;
    Answer([this, callback = std::move(callback)] {
        // Set before the callback, which therefore already sees the player signed in. A scripted
        // failure does not sign out a player who was signed in.
        if (_signInSucceeds) _signedIn = true;
        if (callback) callback(_signInSucceeds);
    });
}

void FakeGameServices::ManuallyAuthenticate(ManualSignInCallback callback) {
    ++_manualSignIns;
    Answer([this, callback = std::move(callback)] {
        if (_signInSucceeds) _signedIn = true;
        if (callback) callback(_signInSucceeds ? SignInStatus::Success : SignInStatus::Canceled);
    });
}

void FakeGameServices::LoadScores(const std::string&, ScoresCallback callback) {
    ++_scoreLoads;
    Answer([this, callback = std::move(callback)] {
        if (!callback) return;
        if (_scoresFail || !_signedIn) {
            callback(std::nullopt);
        } else {
            callback(_board);
        }
    });
}

void FakeGameServices::ReportScore(std::int64_t score, const std::string&, ReportCallback callback) {
    _reports.push_back(score);
    Answer([this, callback = std::move(callback)] {
        if (callback) callback(!_reportFails && _signedIn);
    });
}

void FakeGameServices::OpenWithAutomaticConflictResolution(const std::string& filename, DataSource,
                                                           ConflictResolutionStrategy, OpenCallback callback) {
    ++_opens;
    Answer([this, filename, callback = std::move(callback)] {
        SavedGameMetadata metadata;
        if (_openStatus == SavedGameRequestStatus::Success) {
            Saved& saved = _saved[filename];
            saved.Metadata.Filename = filename;
            metadata = saved.Metadata;
            // Only the copy handed out is marked open, never the stored entry.
            metadata.IsOpen = true;
        }
        if (callback) callback(_openStatus, metadata);
    });
}

void FakeGameServices::CommitUpdate(const SavedGameMetadata& metadata, const SavedGameMetadataUpdate& update,
                                    std::vector<std::uint8_t> data, CommitCallback callback) {
    // Recorded even when the commit will fail; this copy is made before the lambda takes the
    // bytes.
    _commits.push_back({metadata.Filename, update, data});
    Answer([this, metadata, update, data = std::move(data), callback = std::move(callback)]() mutable {
        SavedGameMetadata result;
        if (_commitStatus == SavedGameRequestStatus::Success && metadata.IsOpen) {
            Saved& saved = _saved[metadata.Filename];
            saved.Metadata.Revision += 1;
            if (update.PlayedTimeSeconds) saved.Metadata.TotalTimePlayedSeconds = *update.PlayedTimeSeconds;
            if (update.Description) saved.Metadata.Description = *update.Description;
            saved.Metadata.DataSize = static_cast<std::int64_t>(data.size());
            saved.Data = std::move(data);
            // The stored metadata is not open, so the caller must open the game again before
            // another commit or read.
            result = saved.Metadata;
        }
        auto status = metadata.IsOpen ? _commitStatus : SavedGameRequestStatus::BadInputError;
        if (callback) callback(status, result);
    });
}

void FakeGameServices::ReadBinaryData(const SavedGameMetadata& metadata, ReadCallback callback) {
    ++_reads;
    Answer([this, metadata, callback = std::move(callback)] {
        std::vector<std::uint8_t> data;
        auto status = metadata.IsOpen ? _readStatus : SavedGameRequestStatus::BadInputError;
        if (status == SavedGameRequestStatus::Success) {
            auto it = _saved.find(metadata.Filename);
            // A name without an entry reads as Success with no bytes.
            if (it != _saved.end()) data = it->second.Data;
        }
        if (callback) callback(status, std::move(data));
    });
}

void FakeGameServices::RequestLinkCode(std::function<void(std::optional<DeviceLinkCode>)> callback) {
    std::optional<DeviceLinkCode> code;
    if (_signedIn && !_linkCode.empty()) code = DeviceLinkCode{_linkCode, 1'800'000'000'000};
    Answer([callback = std::move(callback), code] {
        if (callback) callback(code);
    });
}

void FakeGameServices::LinkWithCode(const std::string& code, std::function<void(DeviceLinkStatus)> callback) {
    _typedCodes.push_back(code);
    Answer([this, callback = std::move(callback)] {
        if (_linkStatus == DeviceLinkStatus::Linked) {
            _signedIn = true;
            _playerId = _linkPlayer;
        }
        if (callback) callback(_linkStatus);
    });
}

void FakeGameServices::Unlink(std::function<void(bool)> callback) {
    Answer([this, callback = std::move(callback)] {
        const bool ok = _signedIn && _unlinkOk;
        if (ok) _playerId = _unlinkPlayer;
        if (callback) callback(ok);
    });
}

}  // namespace chimney
