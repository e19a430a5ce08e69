/*
 * Plays a music playlist on one player, and sounds and ambient loops on two pools of players that
 * grow on demand. InitCore must run first: it finds the record holding the music and sound
 * switches, creates the music player and subscribes to switch changes. From then on OnUpdate
 * watches the music player and moves the playlist on, while FollowPlaylist lets the player loop
 * when the next entry is the same clip. The switches only mute players, so playback and the
 * playlist carry on in silence.
 */
#include "audio/AudioManager.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "persistence/AudioUserData.h"
#include "persistence/UserDataManager.h"

namespace chimney {

AudioManager::AudioManager() = default;
AudioManager::~AudioManager() = default;

// InitCore reads these fields, so they have to be filled before it runs for the scene's values to
// count.
void AudioManager::DeclareFields(hearth::FieldList& f) {
    MonoSingleton<AudioManager>::DeclareFields(f);
    f("_autoPlayMusic", _autoPlayMusic)("_defaultMusicVolume", _defaultMusicVolume)("_musicClips", _musicClips)(
        "_soundClips", _soundClips);
}

void AudioManager::InitCore() {
    MonoSingleton<AudioManager>::InitCore();
    UserDataManager* records = UserDataManager::Instance();
    _audioUserData = records ? records->GetData<AudioUserData>() : nullptr;
    if (!_audioUserData) {
        hearth::Log::Error("AudioManager: no live AudioUserData record; the music and sound switches are not kept");
        // A private record stands in so that the switches still work for this run and the code
        // below always has a record to read.
        _ownUserData = std::make_unique<AudioUserData>();
        _audioUserData = _ownUserData.get();
    }
    // The record must be set by now, because CreatePlayer reads the switch from it to choose the
    // initial mute state.
    _musicSource = CreatePlayer(EPlayer::Music);
    if (_autoPlayMusic && !_musicClips.empty()) PlayMusics(_musicClips, false);
    _audioUserData->OnMusicChanged.Add(this, &AudioManager::HandleMusicChanged);
    _audioUserData->OnSoundChanged.Add(this, &AudioManager::HandleSoundChanged);
}

AudioSourceFader* AudioManager::CreatePlayer(EPlayer kind) {
    // Indexed by the value of EPlayer, so the order of the names must match the enum.
    static const char* const NAMES[] = {"Music", "Sound", "Ambient"};
    hearth::SceneObject* object = hearth::SceneObject::Create(NAMES[static_cast<int>(kind)]);
    object->GetTransform()->SetParent(GetTransform(), false);
    auto* source = object->AddComponent<hearth::AudioSource>();
    // Only ambient players loop from the start; FollowPlaylist decides it for music. Sound and
    // ambient players share the sound switch.
    source->SetLoop(kind == EPlayer::Ambient);
    source->SetPlayOnEnabled(false);
    bool on = kind == EPlayer::Music ? _audioUserData->IsMusicOn() : _audioUserData->IsSoundOn();
    source->SetMute(!on);
    if (kind == EPlayer::Music) source->SetVolume(_defaultMusicVolume);
    return object->AddComponent<AudioSourceFader>();
}

// Collects the players that still exist, in pool order. The pool itself keeps its dead references.
std::vector<AudioSourceFader*> AudioManager::Live(const std::vector<hearth::Ref<AudioSourceFader>>& pool) {
    std::vector<AudioSourceFader*> out;
    for (const auto& fader : pool)
        if (fader) out.push_back(fader.Get());
    return out;
}

// Returns the first clip with this name, or null. The pointer leads into the library vector, so it
// holds only until that vector changes. The callers treat an unknown name as a request to do
// nothing.
const hearth::AudioClipPtr* AudioManager::Find(const std::vector<hearth::AudioClipPtr>& library, std::string_view name) {
    for (const auto& clip : library)
        if (clip && clip->Name() == name) return &clip;
    return nullptr;
}

// Without a record, as before InitCore, both switches read as on and the setters do nothing.
bool AudioManager::IsMusicOn() const { return _audioUserData ? _audioUserData->IsMusicOn() : true; }
bool AudioManager::IsSoundOn() const { return _audioUserData ? _audioUserData->IsSoundOn() : true; }
void AudioManager::SetIsMusicOn(bool isOn) {
    // Only the record is changed here; the player is muted by HandleMusicChanged, which listens to
    // the record.
    if (_audioUserData) _audioUserData->SetIsMusicOn(isOn);
}
void AudioManager::SetIsSoundOn(bool isOn) {
    if (_audioUserData) _audioUserData->SetIsSoundOn(isOn);
}

// ---- music ------------------------------------------------------------------------------

void AudioManager::PlayMusic(std::string_view clipName, bool queue) {
    if (const hearth::AudioClipPtr* clip = Find(_musicClips, clipName)) PlayMusic(*clip, queue);
}

void AudioManager::PlayMusic(const hearth::AudioClipPtr& clip, bool queue) {
    if (clip) PlayMusics({clip}, queue);
}

void AudioManager::PlayMusic(const std::vector<std::string>& clipNames, bool queue) {
    std::vector<hearth::AudioClipPtr> found;
    // Unknown names are dropped, while order and repeats are kept, since a repeated entry means
    // the clip plays again.
    for (const std::string& name : clipNames)
        if (const hearth::AudioClipPtr* clip = Find(_musicClips, name)) found.push_back(*clip);
    if (!found.empty()) PlayMusics(found, queue);
}

void AudioManager::PlayMusics(const std::vector<hearth::AudioClipPtr>& clips, bool queue) {
    // Absent entries are skipped; a list with no clip at all changes nothing.
    std::vector<hearth::AudioClipPtr> present;
    for (const auto& clip : clips)
        if (clip) present.push_back(clip);
    if (present.empty()) return;
    _isPlayingMusic = true;
    if (queue) {
        // Queueing leaves the current clip running, but the next entry may now differ. With only A
        // in the list the player loops; adding B makes B the next entry, so FollowPlaylist turns
        // the loop off and A can end.
        _musics.insert(_musics.end(), present.begin(), present.end());
        FollowPlaylist();
        return;
    }
    _musics = std::move(present);
    _musicIndex = 0;
    _currentMusic = _musics.front();
    PlayCurrentMusic();
}

void AudioManager::PlayCurrentMusic() {
    AudioSourceFader* music = _musicSource.Get();
    if (!music) return;
    music->Play(_currentMusic, _musicVolume, false);
    // Cleared so that the new clip's small time is not taken for a loop that went round after a
    // longer previous clip.
    _lastMusicTime = 0.0;
    FollowPlaylist();
}

// Wraps at the end: with three entries, index 2 is followed by 0. An empty list also gives 0, so
// callers check for emptiness before indexing.
int AudioManager::NextMusicIndex() const {
    const int next = _musicIndex + 1;
    return next >= static_cast<int>(_musics.size()) ? 0 : next;
}

// Has to run whenever the list or the current entry changes. In A, A, B the loop is on during the
// first A and off during the second, so that B can follow; a list of one entry keeps looping.
void AudioManager::FollowPlaylist() {
    AudioSourceFader* music = _musicSource.Get();
    hearth::AudioSource* source = music ? music->AudioSource() : nullptr;
    if (!source || _musics.empty()) return;
    // When the next entry is the clip that plays, the player loops it: the mixer runs the
    // repeat on sample-exactly instead of the playlist starting it a frame late.
    const bool repeats = _musics[static_cast<std::size_t>(NextMusicIndex())] == _currentMusic;
    if (source->Loop() != repeats) source->SetLoop(repeats);
}

void AudioManager::ChangeMusicVolume(float volume) {
    AudioSourceFader* music = _musicSource.Get();
    if (!music) return;
    music->SetTargetVolume(volume);
    // Reads the value back from the fader, so later tracks start with the volume it actually took.
    _musicVolume = music->TargetVolume();
}

void AudioManager::PauseMusic() {
    // With the flag still set, OnUpdate would take the paused player for a finished one and start
    // the next entry. The list and position are kept for UnPauseMusic.
    _isPlayingMusic = false;
    if (AudioSourceFader* music = _musicSource.Get())
        if (music->AudioSource()) music->AudioSource()->Pause();
}

void AudioManager::UnPauseMusic() {
    _isPlayingMusic = true;
    if (AudioSourceFader* music = _musicSource.Get())
        if (music->AudioSource()) music->AudioSource()->UnPause();
}

void AudioManager::StopMusic(bool fade) {
    // Emptying the list also keeps OnUpdate from starting another track while the old one fades
    // out.
    _musics.clear();
    _isPlayingMusic = false;
    _currentMusic = nullptr;
    _musicIndex = 0;
    if (AudioSourceFader* music = _musicSource.Get()) music->Stop(fade);
}

void AudioManager::OnUpdate() {
    AudioSourceFader* music = _musicSource.Get();
    if (_musics.empty() || !_isPlayingMusic || !music || !music->AudioSource()) return;
    hearth::AudioSource* source = music->AudioSource();
    if (source->IsPlaying()) {
        // A looping player went round: the playlist has moved on to the repeated entry.
        const double time = source->Time();
        // Time running backwards on a looping player means a new round: 179.99 seconds last frame
        // and 0.01 now moves the index on by one without restarting the clip.
        if (source->Loop() && time < _lastMusicTime) {
            _musicIndex = NextMusicIndex();
            _currentMusic = _musics[static_cast<std::size_t>(_musicIndex)];
        }
        _lastMusicTime = time;
        FollowPlaylist();
        return;
    }
    // The player has stopped by itself, so the track is over and the next entry starts, wrapping
    // to the first after the last.
    _musicIndex = NextMusicIndex();
    _currentMusic = _musics[static_cast<std::size_t>(_musicIndex)];
    PlayCurrentMusic();
}

// ---- sounds and ambient sounds ----------------------------------------------------------

AudioSourceFader* AudioManager::FreePlayer(std::vector<hearth::Ref<AudioSourceFader>>& pool, EPlayer kind) {
    // Takes the first idle player and creates one only when none is free, so a pool grows to the
    // largest number of clips played at once and is then reused.
    for (const auto& fader : pool) {
        AudioSourceFader* f = fader.Get();
        if (f && f->AudioSource() && !f->AudioSource()->IsPlaying()) return f;
    }
    AudioSourceFader* created = CreatePlayer(kind);
    pool.emplace_back(created);
    return created;
}

void AudioManager::Stop(const std::vector<hearth::Ref<AudioSourceFader>>& pool, const hearth::AudioClip* clip, bool all,
                        bool fade) {
    for (const auto& fader : pool) {
        AudioSourceFader* f = fader.Get();
        if (!f) continue;
        // With all set, clip is ignored and each live player is stopped. Otherwise every player
        // now playing exactly this clip object stops, so overlapping copies end together.
        if (all) {
            f->Stop(fade);
            continue;
        }
        hearth::AudioSource* source = f->AudioSource();
        if (source && source->IsPlaying() && source->Clip().get() == clip) f->Stop(fade);
    }
}

void AudioManager::PlaySound(std::string_view clipName, float volume, bool fade) {
    if (const hearth::AudioClipPtr* clip = Find(_soundClips, clipName)) PlaySound(*clip, volume, fade);
}

void AudioManager::PlaySound(const hearth::AudioClipPtr& clip, float volume, bool fade) {
    if (!clip) return;
    // Each call gets a player that is not busy, so a sound can overlap itself instead of cutting
    // off its earlier start.
    FreePlayer(_soundSources, EPlayer::Sound)->Play(clip, volume, fade);
}

void AudioManager::StopSound(std::string_view clipName, bool fade) {
    if (const hearth::AudioClipPtr* clip = Find(_soundClips, clipName)) StopSound(*clip, fade);
}

void AudioManager::StopSound(const hearth::AudioClipPtr& clip, bool fade) {
    if (clip) Stop(_soundSources, clip.get(), false, fade);
}

void AudioManager::StopSound(bool fade) { Stop(_soundSources, nullptr, true, fade); }

void AudioManager::PlayAmbient(std::string_view clipName, float volume, bool fade) {
    // Ambient clips come from the same library as sounds; they differ only in the pool and in
    // looping until stopped.
    if (const hearth::AudioClipPtr* clip = Find(_soundClips, clipName)) PlayAmbient(*clip, volume, fade);
}

void AudioManager::PlayAmbient(const hearth::AudioClipPtr& clip, float volume, bool fade) {
    if (!clip) return;
    FreePlayer(_ambientSources, EPlayer::Ambient)->Play(clip, volume, fade);
}

void AudioManager::StopAmbient(std::string_view clipName, bool fade) {
    if (const hearth::AudioClipPtr* clip = Find(_soundClips, clipName)) StopAmbient(*clip, fade);
}

void AudioManager::StopAmbient(const hearth::AudioClipPtr& clip, bool fade) {
    if (clip) Stop(_ambientSources, clip.get(), false, fade);
}

void AudioManager::StopAmbient(bool fade) { Stop(_ambientSources, nullptr, true, fade); }

// Silences everything at once without fades. Players, volume and switches are kept, so playback
// can start again directly.
void AudioManager::ResetAll() {
    StopMusic(false);
    StopSound(false);
    StopAmbient(false);
}

// ---- switches ---------------------------------------------------------------------------

void AudioManager::HandleMusicChanged(bool isOn) {
    // Muting does not pause: music switched back on is heard from wherever the playlist has got
    // to.
    if (AudioSourceFader* music = _musicSource.Get())
        if (music->AudioSource()) music->AudioSource()->SetMute(!isOn);
}

void AudioManager::HandleSoundChanged(bool isOn) {
    // Both pools follow the sound switch. Players created later pick up its state in CreatePlayer.
    for (AudioSourceFader* f : Live(_soundSources))
        if (f->AudioSource()) f->AudioSource()->SetMute(!isOn);
    for (AudioSourceFader* f : Live(_ambientSources))
        if (f->AudioSource()) f->AudioSource()->SetMute(!isOn);
}

}  // namespace chimney
