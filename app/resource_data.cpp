/*
 * Finds resources in the program's own module and hands them out as byte spans, or as decoded
 * pictures.
 */
#include "app/resource_data.h"

#include "gif/gif_reader.h"
#include "platform/api.h"

ResourceData LoadResourceData(const char* name) {
    HRSRC resource = FindResourceA(nullptr, name, RT_RCDATA);
    if (resource == nullptr) return {ResourceStatus::notFound, {}};
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (loaded == nullptr) return {ResourceStatus::notLoaded, {}};
    const auto* first = static_cast<const uint8_t*>(loaded);
    // Nothing is copied: the span points into the loaded module, stays valid as long as that does,
    // and must not be freed.
    return {ResourceStatus::loaded, {first, SizeofResource(nullptr, resource)}};
}

std::unique_ptr<DecodedImage> DecodeGifResource(const char* name) {
    const ResourceData resource = LoadResourceData(name);
    if (resource.status != ResourceStatus::loaded) return nullptr;
    return DecodeGif(resource.bytes);
}
