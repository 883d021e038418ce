// The XML pretty-print writer interface, its handle and the null-handle error.
#pragma once

#include <memory>
#include <stdexcept>
#include <utility>

#include "OXEUnicodeString.h"

// Writes one XML document element by element. Callers escape nothing: the writer keeps the
// document well-formed whatever names, values and texts it is given.
class OXEIXMLPPWriter {
public:
    virtual ~OXEIXMLPPWriter() = default;
    // Opens an element as the last child of the innermost open element (or as the root).
    // The two further strings are reserved and always empty.
    virtual long StartElement(const OXEUnicodeString& name, const OXEUnicodeString& reserved1,
                              const OXEUnicodeString& reserved2) = 0;
    // Adds an attribute to the element opened last, before any of its content.
    virtual long AddAttribute(const OXEUnicodeString& name, const OXEUnicodeString& value,
                              const OXEUnicodeString& reserved1,
                              const OXEUnicodeString& reserved2) = 0;
    // Writes text into the innermost open element.
    virtual long WriteText(const OXEUnicodeString& text) = 0;
    // Closes the innermost open element.
    virtual long EndElement() = 0;
};

class DocumentFile;

// A writer that can end its document: what PLMBasicFileUtilities::endDocument finishes.
class OXEXMLDocumentWriter : public OXEIXMLPPWriter {
public:
    // Completes the document; returns 0, or a negative status when it is not complete on disk.
    virtual long Finish() = 0;
    // Completes the document but leaves it under its temporary name, closed and not flushed, and
    // hands its file to `pending`; returns 0 or a negative status. A writer without a file of its
    // own completes the document as Finish does and leaves `pending` empty.
    virtual long FinishPending(std::unique_ptr<DocumentFile>& /*pending*/) { return Finish(); }
};

// The platform's null-handle error: a writer call through an empty handle.
class OXENullVarError : public std::logic_error {
public:
    OXENullVarError() : std::logic_error("writer handle is empty") {}
};

// Raises the platform's null-handle error.
[[noreturn]] void ThrowErrorNullVar();

// Base of the platform's handles: empty, or holding one object.
class OXEBaseUnknown_var {
public:
    virtual ~OXEBaseUnknown_var() = default;
    virtual bool IsNull() const = 0;
};

// The handle on a writer: empty until PLMBasicFileUtilities::createWriter fills it. Every use
// through -> checks it and raises the null-handle error when it is empty. Releasing the handle
// without PLMBasicFileUtilities::endDocument discards the document.
class OXEIXMLPPWriter_var final : public OXEBaseUnknown_var {
public:
    OXEIXMLPPWriter_var() = default;
    explicit OXEIXMLPPWriter_var(std::unique_ptr<OXEIXMLPPWriter> writer)
        : writer_(std::move(writer)) {}

    bool IsNull() const override { return writer_ == nullptr; }
    explicit operator bool() const { return writer_ != nullptr; }

    OXEIXMLPPWriter* operator->() const {
        if (!writer_) ThrowErrorNullVar();
        return writer_.get();
    }
    OXEIXMLPPWriter* Get() const { return writer_.get(); }

    void Reset(std::unique_ptr<OXEIXMLPPWriter> writer = nullptr) { writer_ = std::move(writer); }

private:
    std::unique_ptr<OXEIXMLPPWriter> writer_;
};
