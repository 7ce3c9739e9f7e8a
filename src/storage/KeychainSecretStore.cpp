// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "KeychainSecretStore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

SecretStore::Result resultOf(const QKeychain::Job &job)
{
    using Status = SecretStore::Result::Status;
    SecretStore::Result result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = Status::NotFound;
        break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        result.status = Status::Unavailable;
        break;
    default:
        result.status = Status::Failed;
        break;
    }
    if (job.error() != QKeychain::NoError)
        result.errorString = job.errorString();
    return result;
}

template <typename Job> QCoro::Task<void> runJob(Job &job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecretStore::Result> KeychainSecretStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    Result result = resultOf(job);
    if (result.status == Result::Status::Ok)
        result.value = job.textData();
    co_return result;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(job);
    co_return resultOf(job);
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    co_await runJob(job);
    Result result = resultOf(job);
    if (result.status == Result::Status::NotFound)
        result = Result{};
    co_return result;
}
