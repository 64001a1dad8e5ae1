/*
 * Holds the built-in skills as a fixed table compiled into the program and hands out read-only
 * access to it. There is one function and no other state: the table is built on the first call,
 * and later calls return the same vector. Each entry pairs the texts and icon name that describe a
 * skill with the names of the tools it lists, so a skill is added or changed by editing the table.
 */
#include "catalog/catalog_data.h"

namespace vesk {

// Returns a reference to the one shared vector, so calling it often costs no copying. The entries
// are const; code that needs to filter or alter them has to work on its own copy. The order is the
// order written below, with no sorting applied.
const std::vector<BuiltinSkill>& builtin_skills() {
  // Built once, on first use; C++ makes that first initialisation safe when several threads arrive
  // together. Values are matched to fields by position: id, title, one-line summary, longer
  // description, icon name, tool names. The description is written as adjacent literals that the
  // compiler joins, so each piece but the last needs its own trailing space, and a comma between
  // pieces would shift the values after it into the wrong fields. Ids are unique here, while icons
  // repeat, for example "pen-line". An empty list, as for "business-writer", means the entry names
  // no tools.
  static const std::vector<BuiltinSkill> skills = {
      {"general-assistant", "General assistant", "Everyday questions, drafting and explanations.",
       "A balanced assistant for **day-to-day work**: it answers questions, drafts and edits text, explains "
       "concepts and searches the knowledge bases your role can read when a question needs them.",
       "sparkles", {"kb_search", "web_search", "file_create", "artifact_create"}},
      {"document-analyst", "Document analyst", "Reads long documents and pulls out what matters.",
       "Reads contracts, reports and memos end to end, then answers with **quotes and page references**. "
       "Good for summaries, comparisons and finding the clause you half remember.",
       "file-text", {"kb_search", "document_read", "attachment_read"}},
      {"policy-advisor", "Policy and procedure advisor", "Answers from the bank's internal policies.",
       "Answers questions about internal policies and procedures, always citing the policy, section and "
       "version it relied on. When policies disagree it says so.",
       "book-open", {"kb_search", "document_read"}},
      {"compliance-reviewer", "Compliance and AML/CFT", "Checks cases against AML/CFT rules.",
       "Reviews customer cases, transactions and procedures against anti-money-laundering and "
       "counter-terrorist-financing requirements, and lists the **red flags** with the rule behind each.",
       "shield-check", {"kb_search", "document_read", "web_search"}},
      {"contract-reviewer", "Contract review", "Finds risky clauses and missing terms in contracts.",
       "Goes through a contract clause by clause: obligations, liability caps, termination, governing law. "
       "Produces a table of risks with suggested wording.",
       "gavel", {"attachment_read", "document_read", "file_create"}},
      {"financial-analyst", "Financial analyst", "Ratios, trends and commentary on financial statements.",
       "Computes ratios and trends from statements you attach and explains what moved and why. Runs the "
       "numbers in Python so they can be checked.",
       "landmark", {"attachment_read", "python_run", "file_create"}},
      {"data-analyst", "Data analyst", "Explores tables and answers with charts and figures.",
       "Loads CSV and spreadsheet files, cleans them and answers questions with figures, tables and short "
       "Python snippets you can rerun.",
       "database", {"attachment_read", "python_run", "file_create", "artifact_create"}},
      {"report-writer", "Report writer", "Turns notes and data into a structured report.",
       "Builds reports with a clear structure — summary, findings, recommendations — from your notes, "
       "attachments and knowledge bases, and hands them over as files.",
       "pen-line", {"kb_search", "file_create", "artifact_create"}},
      {"meeting-summarizer", "Meeting minutes", "Minutes, decisions and action items from a transcript.",
       "Turns a transcript or rough notes into minutes: attendees, decisions, action items with owners and "
       "dates, and open questions.",
       "file-text", {"attachment_read", "file_create"}},
      {"business-writer", "Business correspondence", "Letters and e-mails in the right tone.",
       "Drafts letters, e-mails and notices in a professional tone, in the language you ask for, and "
       "offers a shorter variant when it helps.",
       "pen-line", {}},
      {"translator", "Banking translator EN↔RU", "Translates banking texts between English and Russian.",
       "Translates between English and Russian with banking terminology kept consistent, and flags terms "
       "that have no exact equivalent.",
       "languages", {"attachment_read"}},
      {"technical-writer", "Technical writer", "Documentation, guides and release notes.",
       "Writes user guides, API descriptions and release notes from specifications and code, with "
       "examples that actually run.",
       "braces", {"kb_search", "file_create", "artifact_create"}},
      {"kyc-analyst", "Counterparty check", "Know-your-customer checks on companies and people.",
       "Collects what is known about a counterparty from the knowledge bases and the web, and lists "
       "ownership, sanctions exposure and adverse media with sources.",
       "search", {"kb_search", "web_search"}},
      {"regulatory-analyst", "Regulatory change analysis", "What a new regulation changes for the bank.",
       "Compares a new or amended regulation with the current one and with internal policies, and lists "
       "what has to change, by whom and by when.",
       "scale", {"kb_search", "document_read", "web_search", "file_create"}},
      {"executive-brief", "Executive brief", "A one-page brief for management.",
       "Condenses a topic into a one-page brief: the situation, the options, the recommendation and the "
       "risks, in plain language.",
       "calculator", {"kb_search", "artifact_create"}},
      {"skill-creator", "Skill builder", "Helps administrators write new skills.",
       "Interviews you about a recurring task and drafts a skill for it: instructions, tools and the "
       "knowledge it should read, ready for an administrator to import.",
       "sparkles", {"file_create"}},
      {"artifact-builder", "Artifact builder", "Builds shareable pages, documents and drawings.",
       "Creates self-contained HTML pages, Markdown documents and SVG drawings that can be opened, "
       "downloaded and shared by link.",
       "braces", {"artifact_create", "python_run"}},
  };
  // Returning a reference is sound only because the vector is static and lives until the program
  // ends; with an ordinary local variable it would dangle as soon as the function returned.
  // Pointers to entries stay valid for the same reason, and because nothing can add to a const
  // vector and make it reallocate.
  return skills;
}

}  // namespace vesk
