#pragma once

#include "Services/Sound/TriggerSoundSource.h"

#include <QList>
#include <QStringList>

#include <map>
#include <memory>

// Trigger sounds that only write down what was done to them, as "<sound> <action>" lines
// ("errored stop", "errored position 0", "errored play"). A sound can be made unloadable.
class RecordingTriggerSounds final : public TriggerSoundSource {
public:
    class Player final : public TriggerSoundPlayer {
    public:
        Player(QStringList &log, QString name) : m_log(log), m_name(std::move(name)) {}
        bool isPlaying() const override { return playing; }
        void stop() override
        {
            playing = false;
            m_log.append(m_name + QStringLiteral(" stop"));
        }
        void setPosition(double seconds) override
        {
            m_log.append(m_name + QStringLiteral(" position ") + QString::number(seconds));
        }
        void play() override
        {
            playing = true;
            m_log.append(m_name + QStringLiteral(" play"));
        }
        // Stays true once played, as a player with no audio device does.
        bool playing = false;

    private:
        QStringList &m_log;
        QString m_name;
    };

    TriggerSoundPlayer *sound(TriggerSound kind) override
    {
        if (unloadable.contains(kind))
            return nullptr;
        std::unique_ptr<Player> &player = m_players[kind];
        if (!player)
            player = std::make_unique<Player>(log, name(kind));
        return player.get();
    }

    // Only the "play" lines, as the sounds' names.
    QStringList played() const
    {
        QStringList names;
        for (const QString &line : log) {
            if (line.endsWith(QStringLiteral(" play")))
                names.append(line.section(QLatin1Char(' '), 0, 0));
        }
        return names;
    }

    static QString name(TriggerSound kind)
    {
        switch (kind) {
        case TriggerSound::started:
            return QStringLiteral("started");
        case TriggerSound::completed:
            return QStringLiteral("completed");
        case TriggerSound::errored:
            break;
        }
        return QStringLiteral("errored");
    }

    QStringList log;
    QList<TriggerSound> unloadable;

private:
    std::map<TriggerSound, std::unique_ptr<Player>> m_players;
};
