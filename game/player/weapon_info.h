#pragma once
// The weapon records. WeaponInfo is one weapon of the local player, filled in on the player
// object; its ammunition and incendiary bullets stay with the record across weapon changes.
// BWeaponInfo is the same weapon as other peers see it on a remote avatar, listed in the same
// order as the player's weapons.
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/object.h"
#include "engine/particles/particle_system.h"

namespace game {

struct WeaponInfo {
    std::string name = "Weapon";  // a label only
    float fireRate = 0.1f;        // least seconds between shots; exactly 0.3 restarts the muzzle every shot
    float weaponDamage = 25;      // per ray
    int maxAmmo = 30;             // 30, 12 and 7 also pick the overlay's pictures and the touch layout
    int currentAmmo = 30;
    float recoil = 0;             // camera kick in degrees; also scales spread and crosshair
    // Only the first element of each list is used.
    std::vector<engine::ObjRef> weaponTransform;  // the view model, with the "Fire" and "Reload" clips
    std::vector<engine::Ref<engine::ParticleSystem>> muzzleFlash, shells, dust;
    engine::Asset<engine::SoundClip> audio_Fire, audio_Ready, audio_Reload, audio_Reload2;
    engine::Asset<engine::Picture> hudPreview;
    bool isShotgun = false;       // five pellets, reloaded shell by shell
    int flames = 0;               // incendiary bullets left

    static void describe(engine::Describe<WeaponInfo>& d) {
        d.field("name", &WeaponInfo::name)
            .field("fireRate", &WeaponInfo::fireRate)
            .field("weaponDamage", &WeaponInfo::weaponDamage)
            .field("maxAmmo", &WeaponInfo::maxAmmo)
            .field("currentAmmo", &WeaponInfo::currentAmmo)
            .field("recoil", &WeaponInfo::recoil)
            .field("weaponTransform", &WeaponInfo::weaponTransform)
            .field("muzzleFlash", &WeaponInfo::muzzleFlash)
            .field("shells", &WeaponInfo::shells)
            .field("dust", &WeaponInfo::dust)
            .field("audio_Fire", &WeaponInfo::audio_Fire)
            .field("audio_Ready", &WeaponInfo::audio_Ready)
            .field("audio_Reload", &WeaponInfo::audio_Reload)
            .field("audio_Reload2", &WeaponInfo::audio_Reload2)
            .field("hudPreview", &WeaponInfo::hudPreview)
            .field("isShotgun", &WeaponInfo::isShotgun)
            .field("flames", &WeaponInfo::flames);
    }
    static constexpr const char* kType = "WeaponInfo";
};

struct BWeaponInfo {
    std::string name = "Weapon";
    float fireRate = 0.1f;
    engine::ObjRef weaponTransform;  // the weapon model on the avatar's body
    engine::Ref<engine::ParticleSystem> muzzleFlash;
    engine::Asset<engine::SoundClip> audio_Fire, audio_Ready, audio_Reload, audio_Reload2;
    bool isShotgun = false;

    static void describe(engine::Describe<BWeaponInfo>& d) {
        d.field("name", &BWeaponInfo::name)
            .field("fireRate", &BWeaponInfo::fireRate)
            .field("weaponTransform", &BWeaponInfo::weaponTransform)
            .field("muzzleFlash", &BWeaponInfo::muzzleFlash)
            .field("audio_Fire", &BWeaponInfo::audio_Fire)
            .field("audio_Ready", &BWeaponInfo::audio_Ready)
            .field("audio_Reload", &BWeaponInfo::audio_Reload)
            .field("audio_Reload2", &BWeaponInfo::audio_Reload2)
            .field("isShotgun", &BWeaponInfo::isShotgun);
    }
    static constexpr const char* kType = "BWeaponInfo";
};

}  // namespace game
