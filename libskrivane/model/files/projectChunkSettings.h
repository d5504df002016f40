// The body of the "PROJ" chunk: the project settings record, big-endian, with
// the upgrade of records written by older releases (versions 1-27).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/files/chunkFieldCodec.h"
#include "model/projectSettings.h"

constexpr int32_t PROJECT_SETTINGS_VERSION = 28;
constexpr size_t PROJECT_SETTINGS_CHUNK_SIZE = 41644;
static_assert(sizeof(projectSettings) == PROJECT_SETTINGS_CHUNK_SIZE, "the chunk body is the record");

// The field table of the record (every byte once, in offset order).
const chunkField *projectSettingsFields(size_t *count);

// Fills body (PROJECT_SETTINGS_CHUNK_SIZE bytes) with settings as the current
// version writes it: version 28, reserved areas and the fields no reader takes
// back as zero, the legacy copies filled from their current fields.
void writeProjectSettingsChunk(const projectSettings &settings, uint8_t *body);

// Reads a "PROJ" body of length bytes (a shorter one counts as zero beyond its
// end, a longer one is read as far as the record goes) into settings and
// upgrades it from the version it was written with. false only when memory
// for the work buffer cannot be had (settings then unchanged).
bool readProjectSettingsChunk(const uint8_t *body, size_t length, projectSettings *settings);
