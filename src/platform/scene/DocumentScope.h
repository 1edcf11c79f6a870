#pragma once

namespace engine {

// What the references of a scene document to things outside it (assets) resolve against while the
// document is read or written: the layer that loaded the document derives from it (the asset
// layer's BundleScope holds the bundle a template came from). The scene layer only passes it on to
// the field codecs. Main thread only.
class DocumentScope {
public:
    virtual ~DocumentScope() = default;

protected:
    DocumentScope() = default;
    DocumentScope(const DocumentScope&) = default;
    DocumentScope& operator=(const DocumentScope&) = default;
};

}  // namespace engine
