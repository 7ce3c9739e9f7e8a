// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "KeychainSecretStore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Reads, writes and removes secrets in the desktop keyring, with one QtKeychain job for each call.
// An operation creates its job, lets answered() start it and wait, and turns the job's error into
// a Result here. m_unanswered ties the calls together: it holds a job that outlived the time
// limit, and while it is set the operations return at once without starting another. Ownership
// follows the outcome: the caller's unique_ptr deletes a job that ended in time, an overdue one
// deletes itself.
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

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service,
                                         std::optional<std::chrono::milliseconds> timeLimit)
    : m_service(std::move(service)), m_timeLimit(timeLimit)
{}

SecretStore::Result KeychainSecretStore::noAnswer() const
{
    // Dividing by 1000.0 keeps the fraction: 1500 ms reads as 1.5 seconds.
    return Result{Result::Status::NoAnswer, std::nullopt,
                  QStringLiteral("the keyring did not answer within %1 seconds")
                      .arg(m_timeLimit.value_or(std::chrono::milliseconds{0}).count() / 1000.0)};
}

QCoro::Task<bool> KeychainSecretStore::answered(QKeychain::Job *job)
{
    // QtKeychain jobs delete themselves after finishing by default; the callers still read the
    // error and the text then, and own the job through a unique_ptr.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // Known at once; QCoro hears of the end through a queued call, which may come after
    // the time limit's.
    const auto ended = std::make_shared<bool>(false);
    // The flag is shared because this slot can run long after a timeout has ended the coroutine.
    QObject::connect(job, &QKeychain::Job::finished, job, [ended] { *ended = true; });
    job->start();
    if (m_timeLimit)
        co_await qCoro(job, &QKeychain::Job::finished, *m_timeLimit);
    else
        co_await qCoro(job, &QKeychain::Job::finished);
    if (*ended)
        co_return true;
    // The keyring's callback still points at the job: it may go only once it has ended.
    QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
    // The QPointer becomes null once the job is deleted, and that lets calls through again.
    m_unanswered = job;
    co_return false;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::read(QString key)
{
    if (m_unanswered)
        co_return noAnswer();
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    const bool inTime = co_await answered(job.get());
    if (!inTime) {
        // The job now belongs to the deleteLater connection made in answered(); the unique_ptr
        // must not delete it too.
        job.release();
        co_return noAnswer();
    }
    Result result = resultOf(*job);
    if (result.status == Result::Status::Ok)
        result.value = job->textData();
    co_return result;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::write(QString key, QString value)
{
    if (m_unanswered)
        co_return noAnswer();
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    const bool inTime = co_await answered(job.get());
    if (!inTime) {
        job.release();
        co_return noAnswer();
    }
    Result result = resultOf(*job);
    // libsecret writes to the default keyring, making it first behind a prompt where there is
    // none yet; that prompt cancelled, the keyring is still missing and the write ends
    // "not found". (A cancelled unlock prompt ends a write as if it had worked: libsecret
    // does not say otherwise.)
    if (result.status == Result::Status::NotFound)
        result.status = Result::Status::Cancelled;
    co_return result;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(QString key)
{
    if (m_unanswered)
        co_return noAnswer();
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    const bool inTime = co_await answered(job.get());
    if (!inTime) {
        job.release();
        co_return noAnswer();
    }
    Result result = resultOf(*job);
    // A fresh Result has status Ok and no error text, so the message copied by resultOf() goes as
    // well.
    if (result.status == Result::Status::NotFound)
        result = Result{};
    co_return result;
}
