#pragma once

#include "Backends/NormalizedCLIResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Answers of the HTTP endpoints reduced to the record the CLI parsers produce. Three shapes are
// told apart: OpenCode-server answers, Anthropic messages and OpenAI-compatible answers (chat
// completions and the Responses API). Pure functions; they never fail: an answer without text is
// `partial`, with the raw text standing in for the answer.

// `response` is the decoded body when it is an object (an empty object for other JSON); `body` the
// bytes as received; `anthropicEndpoint` whether the base URL names an Anthropic host.
NormalizedCLIResult normalizeAPIResponse(const QJsonObject &response, const QByteArray &body,
                                         bool anthropicEndpoint);

// A "sessionID" key at the top or in "part", or a "tokens" key in "part" (whatever their values).
bool looksLikeOpenCodeAPIResponse(const QJsonObject &response);

NormalizedCLIResult normalizeOpenCodeAPIResponse(const QJsonObject &response, const QString &rawText);
NormalizedCLIResult normalizeAnthropicResponse(const QJsonObject &response, const QString &rawText);
NormalizedCLIResult normalizeOpenAIResponse(const QJsonObject &response, const QString &rawText);

std::optional<QString> openCodeAPIText(const QJsonObject &response);
std::optional<QString> anthropicContentText(const QJsonObject &response);
// Chat-completion choices first, then the Responses API's "output" items.
std::optional<QString> openAIMessageText(const QJsonObject &response);
// Chat-completions and Responses usage objects, with their token detail objects.
NormalizedCLITokens openAITokens(const QJsonObject &usage);

// The cost datum as text: the first of "cost", "billing", "pricing" present in `response` decides
// (a null value gives nothing); else the first of "cost", "cost_usd", "costUsd", "total_cost_usd"
// present in `other`.
std::optional<QString> costRawText(const QJsonObject &response, const std::optional<QJsonObject> &other);
