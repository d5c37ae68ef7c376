// The keyring module: items in the Secret Service through libsecret.
// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "app/Live/SecretStore.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// The flag leaves the schema's name out of matching, so items are found by service and account
// alone. The calls below must use these attribute names and end their lists with a null.
const SecretSchema schema = {"app.velto.mac.live", SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// The service's own words, which never carry the secret.
QString describe(const GError* error)
{
    return error ? QString::fromUtf8(error->message) : u"the Secret Service failed"_s;
}

class Keyring final : public SecretBackend {
public:
    // Kept as UTF-8 because libsecret takes C strings.
    explicit Keyring(const QString& service) : m_service(service.toUtf8()) {}

    SecretRead read(const QString& item) override
    {
        // A named variable, so that the bytes outlive the call that points into them.
        const QByteArray account = item.toUtf8();
        GError* raw = nullptr;
        const ValuePtr value(secret_password_lookup_binary_sync(&schema, nullptr, &raw, "service",
            m_service.constData(), "account", account.constData(), nullptr));
        const ErrorPtr error(raw);
        // Checked before the value, because the lookup returns null both on failure and when there
        // is no such item. Only null without an error means absent.
        if (error)
            return SecretRead::failed(describe(error.get()));
        if (!value)
            return SecretRead::absent();
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Copies the bytes, which belong to the value and go with it. The explicit length keeps
        // any zero bytes.
        return SecretRead::present(QByteArray(bytes, qsizetype(length)));
    }

    // No bytes means delete, while an empty array is stored as an empty item. The result is the
    // error's text, or nothing on success.
    std::optional<QString> write(const QString& item, const std::optional<QByteArray>& bytes) override
    {
        const QByteArray account = item.toUtf8();
        GError* raw = nullptr;
        if (!bytes) {
            // The return value is not used: it is false also when nothing matched, and clearing an
            // absent item counts as success.
            secret_password_clear_sync(&schema, nullptr, &raw, "service", m_service.constData(), "account",
                account.constData(), nullptr);
        } else {
            const ValuePtr value(secret_value_new(bytes->constData(), bytes->size(), "application/octet-stream"));
            const QByteArray label = u"Velto live sharing: %1"_s.arg(item).toUtf8();
            // Storing under the same attributes replaces the earlier item. The label is for people
            // to read and plays no part in lookups.
            secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, label.constData(), value.get(),
                nullptr, &raw, "service", m_service.constData(), "account", account.constData(), nullptr);
        }
        const ErrorPtr error(raw);
        if (error)
            return describe(error.get());
        return std::nullopt;
    }

private:
    QByteArray m_service;
};

class Module final : public KeyringModule {
public:
    std::unique_ptr<SecretBackend> make(const QString& service) const override
    {
        return std::make_unique<Keyring>(service);
    }
};

} // namespace

} // namespace velto

extern "C" Q_DECL_EXPORT const void* velto_module()
{
    static const velto::Module module;
    // The receiver must cast back to exactly KeyringModule.
    return static_cast<const velto::KeyringModule*>(&module);
}
