#pragma once

#include <QString>

class TVariableList;

// The program's help topics: HTML fragments registered under a key at start,
// shown through one page template and style sheet.

void SetHelpTemplate(const QString &Template, const QString &StyleSheet);
QString HelpTemplate();
QString HelpStyleSheet();

// Raises Exception "Help topic already exists." for a key already registered.
void RegisterHelpTopic(const QString &Key, const QString &Title, const QString &Content);
// The topics, created at the first registration (null before).
TVariableList *HelpTopics();

// The page of a topic: the template with "%%title%%" and "%%content%%"
// replaced. An unknown key raises the value list's error.
QString HelpTopicPage(const QString &Key);

// Replaces the first occurrence of Token by Value ten times over.
QString ReplaceHelpToken(QString Page, const QString &Token, const QString &Value);

// The built-in template, style sheet and topics. The database manager's
// three topics (with the template) and the application's others are two
// separate start-up steps; RegisterHelpTopics runs both once.
void RegisterDbManagerHelpTopics();
void RegisterAppHelpTopics();
void RegisterHelpTopics();
