/*
 * Parses a predicate format string into a tree of comparisons joined by && and ||, and evaluates
 * that tree against any MetadataAttributeSource. The parser is recursive descent: disjunction
 * calls conjunction, which calls primary, so && binds tighter than || and parentheses regroup.
 * Each %@ placeholder takes the next argument in order, and the counts must match exactly. Nodes
 * own their children through unique_ptr, and the predicate holds the root through a shared_ptr.
 */
#include "platform/desktop/MetadataPredicate.h"

namespace hb {

MetadataAttribute metadataAttributeNamed(const QString& name)
{
    // The match is exact and case-sensitive. An unlisted name is not a parse error: it becomes
    // unknown, and the comparison then runs on whatever the source returns for it.
    static const std::pair<QString, MetadataAttribute> names[] = {
        {kMDItemDateAdded, MetadataAttribute::dateAdded},
        {kMDItemContentTypeTree, MetadataAttribute::contentTypeTree},
        {kMDItemContentType, MetadataAttribute::contentType},
        {kMDItemKind, MetadataAttribute::kind},
        {kMDItemFSInvisible, MetadataAttribute::invisible},
        {kMDItemSupportFileType, MetadataAttribute::supportFileType},
        {kMDItemPath, MetadataAttribute::path},
    };
    for (const auto& [text, attribute] : names) {
        if (text == name)
            return attribute;
    }
    return MetadataAttribute::unknown;
}

enum class Op { equal, notEqual, less, greater };

struct MetadataPredicate::Node {
    // Joined nodes use only left and right; comparison nodes use only attribute, op and operand,
    // and their children stay null.
    enum class Kind { conjunction, disjunction, comparison } kind = Kind::comparison;
    std::unique_ptr<const Node> left;
    std::unique_ptr<const Node> right;
    MetadataAttribute attribute = MetadataAttribute::unknown;
    Op op = Op::equal;
    MetadataValue operand;
};

namespace {

using Node = MetadataPredicate::Node;

// Equality of two single values of the same kind; values of different kinds are never equal.
bool sameValue(const MetadataValue& a, const MetadataValue& b)
{
    // An empty value equals nothing, not even another empty value, so for an item without a path
    // both path == 'x' and path != %@ with an empty argument take the "not equal" side.
    if (a.index() != b.index() || std::holds_alternative<std::monostate>(a))
        return false;
    return a == b;
}

// -1, 0, 1, or none when the values cannot be ordered.
std::optional<int> order(const MetadataValue& a, const MetadataValue& b)
{
    // Different kinds cannot be ordered, so < and > are both false for them rather than failing.
    if (a.index() != b.index())
        return std::nullopt;
    if (const auto* date = std::get_if<MetadataDate>(&a)) {
        const MetadataDate other = std::get<MetadataDate>(b);
        return *date < other ? -1 : (other < *date ? 1 : 0);
    }
    if (const auto* text = std::get_if<QString>(&a))
        return text->compare(std::get<QString>(b));
    return std::nullopt;
}

bool compareList(const QStringList& list, Op op, const MetadataValue& operand)
{
    const auto* text = std::get_if<QString>(&operand);
    // For a list, == means "contains": a tree holding "public.image" equals 'public.image'. A
    // non-string operand is never contained.
    const bool any = text && list.contains(*text);
    switch (op) {
    case Op::equal:
        return any;
    case Op::notEqual:
        return !any;
    // Ordering a list is always false.
    default:
        return false;
    }
}

bool compare(const MetadataValue& value, Op op, const MetadataValue& operand)
{
    // Lists returned by value follow the same membership rules as lent ones.
    if (const auto* list = std::get_if<QStringList>(&value))
        return compareList(*list, op, operand);
    switch (op) {
    case Op::equal:
        return sameValue(value, operand);
    case Op::notEqual:
        return !sameValue(value, operand);
    case Op::less:
        return order(value, operand) == -1;
    case Op::greater:
        return order(value, operand) == 1;
    }
    return false;
}

bool evaluate(const Node& node, const MetadataAttributeSource& item)
{
    switch (node.kind) {
    case Node::Kind::conjunction:
        // Evaluation short-circuits, so the right side is not evaluated once the left decides.
        return evaluate(*node.left, item) && evaluate(*node.right, item);
    case Node::Kind::disjunction:
        return evaluate(*node.left, item) || evaluate(*node.right, item);
    case Node::Kind::comparison:
        break;
    }
    // A lent list skips copying the list out of the item for every evaluation.
    if (const QStringList* list = item.lendList(node.attribute))
        return compareList(*list, node.op, node.operand);
    return compare(item.valueForAttribute(node.attribute), node.op, node.operand);
}

class Parser {
public:
    // The parser keeps references to the format and the arguments, so both must outlive it;
    // predicateWithFormat holds them for the whole parse.
    Parser(const QString& format, const std::vector<MetadataValue>& arguments) : m_text(format), m_arguments(arguments)
    {
    }

    std::unique_ptr<const Node> parse()
    {
        auto root = disjunction();
        skipSpace();
        // The top-level disjunction stops at the first text it cannot use. For "path == 'x' b" the
        // leftover "b" fails here, and so do unused arguments.
        if (root && m_pos != m_text.size())
            return fail(QStringLiteral("unexpected text"));
        if (root && m_nextArgument != m_arguments.size())
            return fail(QStringLiteral("more arguments than placeholders"));
        return root;
    }
    const QString& problem() const { return m_problem; }
    qsizetype position() const { return m_pos; }

private:
    std::unique_ptr<const Node> fail(const QString& problem)
    {
        failed(problem);
        return nullptr;
    }
    bool failed(const QString& problem)
    {
        // Only the first problem is kept, so callers unwinding after a failure cannot overwrite
        // it; position() reports where the scan stopped.
        if (m_problem.isEmpty())
            m_problem = problem;
        return false;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool take(QStringView token)
    {
        skipSpace();
        // Tokens match as plain prefixes with no word boundary, unlike takeWord.
        if (QStringView(m_text).mid(m_pos).startsWith(token)) {
            m_pos += token.size();
            return true;
        }
        return false;
    }

    std::unique_ptr<const Node> join(Node::Kind kind, std::unique_ptr<const Node> left,
                                     std::unique_ptr<const Node> right)
    {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<const Node> disjunction()
    {
        auto left = conjunction();
        // The loop builds the tree leftwards: "a || b || c" becomes ((a || b) || c).
        while (left && take(u"||")) {
            auto right = conjunction();
            if (!right)
                return nullptr;
            left = join(Node::Kind::disjunction, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<const Node> conjunction()
    {
        auto left = primary();
        // Each || operand is a chain of && terms, so "a || b && c" parses as a || (b && c).
        while (left && take(u"&&")) {
            auto right = primary();
            if (!right)
                return nullptr;
            left = join(Node::Kind::conjunction, std::move(left), std::move(right));
        }
        return left;
    }

    std::unique_ptr<const Node> primary()
    {
        if (take(u"(")) {
            auto inner = disjunction();
            if (!inner)
                return nullptr;
            if (!take(u")"))
                return fail(QStringLiteral("missing )"));
            return inner;
        }
        return comparison();
    }

    std::unique_ptr<const Node> comparison()
    {
        skipSpace();
        const qsizetype start = m_pos;
        // Attribute names are runs of letters, digits and underscores.
        while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'_'))
            ++m_pos;
        if (m_pos == start)
            return fail(QStringLiteral("expected an attribute name"));
        auto node = std::make_unique<Node>();
        node->attribute = metadataAttributeNamed(m_text.mid(start, m_pos - start));
        // There is no <= token: "path <= 'x'" takes "<", then the operand step meets "=" and fails
        // with "expected a value".
        if (take(u"=="))
            node->op = Op::equal;
        else if (take(u"!="))
            node->op = Op::notEqual;
        else if (take(u"<"))
            node->op = Op::less;
        else if (take(u">"))
            node->op = Op::greater;
        else
            return fail(QStringLiteral("expected ==, !=, < or >"));
        if (!operand(node->operand))
            return nullptr;
        return node;
    }

    bool operand(MetadataValue& value)
    {
        skipSpace();
        // The argument is used as given, whatever its kind, and the arguments are consumed
        // strictly in placeholder order.
        if (take(u"%@")) {
            if (m_nextArgument >= m_arguments.size())
                return failed(QStringLiteral("more placeholders than arguments"));
            value = m_arguments[m_nextArgument++];
            return true;
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == u'\'' || m_text[m_pos] == u'"')) {
            const QChar quote = m_text[m_pos];
            // Strings have no escapes and end at the next matching quote, so 'a"b' reads as a"b.
            const qsizetype end = m_text.indexOf(quote, m_pos + 1);
            if (end < 0)
                return failed(QStringLiteral("unterminated string"));
            value = m_text.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return true;
        }
        if (takeWord(u"YES")) {
            value = true;
            return true;
        }
        if (takeWord(u"NO")) {
            value = false;
            return true;
        }
        return failed(QStringLiteral("expected a value"));
    }

    bool takeWord(QStringView word)
    {
        const qsizetype after = m_pos + word.size();
        if (!QStringView(m_text).mid(m_pos).startsWith(word))
            return false;
        // A boundary is required, so "YESX" is neither YES nor NO and fails as "expected a value".
        if (after < m_text.size() && (m_text[after].isLetterOrNumber() || m_text[after] == u'_'))
            return false;
        m_pos = after;
        return true;
    }

    const QString& m_text;
    const std::vector<MetadataValue>& m_arguments;
    qsizetype m_pos = 0;
    std::size_t m_nextArgument = 0;
    QString m_problem;
};

}  // namespace

std::optional<MetadataPredicate> MetadataPredicate::predicateWithFormat(const QString& format,
                                                                        const std::vector<MetadataValue>& arguments,
                                                                        Error* error)
{
    Parser parser(format, arguments);
    // On failure the message names the problem and where parsing stopped. "path == " reports
    // "expected a value" at 8, the end of the text.
    std::shared_ptr<const Node> root = parser.parse();
    if (!root) {
        if (error) {
            *error = Error{
                NSCocoaErrorDomain,
                2048,  // the platform's invalid-format code
                {{NSLocalizedDescriptionKey, QStringLiteral("Unable to parse the format string \"%1\": %2 at %3")
                                                 .arg(format, parser.problem())
                                                 .arg(parser.position())}}};
        }
        return std::nullopt;
    }
    return MetadataPredicate(std::move(root));
}

bool MetadataPredicate::evaluateWithObject(const MetadataAttributeSource& item) const
{
    // The root is the one built by a successful parse in predicateWithFormat.
    return evaluate(*m_root, item);
}

}  // namespace hb
