<?php
// What the six scripts share: the database connection, the form fields, the JSON replies.
//
// The one setting is the database, a PDO DSN: TESTADMIN_DSN in the environment (nginx:
// `fastcgi_param TESTADMIN_DSN ...;`, Apache: `SetEnv`, php -S: the shell's), or the default
// below. For MySQL or MariaDB give the charset in it, and the user and password in
// TESTADMIN_DB_USER and TESTADMIN_DB_PASSWORD:
//   sqlite:/var/lib/testadmin-php/testadmin.db
//   mysql:host=localhost;dbname=testadmin;charset=utf8mb4
// SQLite's tables are made on first use; MySQL's come from schema-mysql.sql.

declare(strict_types=1);

const DEFAULT_DSN = 'sqlite:/var/lib/testadmin-php/testadmin.db';

// Warnings go to the log, never into a reply, where they would make the JSON unreadable.
ini_set('display_errors', '0');
ini_set('log_errors', '1');

function setting(string $name, string $default): string
{
    $value = getenv($name);
    if ($value === false || $value === '') {
        $value = $_SERVER[$name] ?? $default;
    }
    return (string) $value;
}

// The reply: a status and a JSON body, in UTF-8, said so in its Content-Type.
function reply(int $status, mixed $body): never
{
    http_response_code($status);
    header('Content-Type: application/json; charset=utf-8');
    header('Cache-Control: no-store');
    echo json_encode($body, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES | JSON_THROW_ON_ERROR);
    exit;
}

function failure(int $status, string $message): never
{
    reply($status, ['error' => $message]);
}

function database(): PDO
{
    $dsn = setting('TESTADMIN_DSN', DEFAULT_DSN);
    $pdo = new PDO($dsn, setting('TESTADMIN_DB_USER', '') ?: null,
                   setting('TESTADMIN_DB_PASSWORD', '') ?: null, [
        PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
        PDO::ATTR_DEFAULT_FETCH_MODE => PDO::FETCH_ASSOC,
        PDO::ATTR_EMULATE_PREPARES => false,
        PDO::ATTR_STRINGIFY_FETCHES => true,
    ]);
    if ($pdo->getAttribute(PDO::ATTR_DRIVER_NAME) === 'sqlite') {
        $pdo->exec('PRAGMA busy_timeout = 5000');
        $pdo->exec('PRAGMA journal_mode = WAL');
        $pdo->exec(
            'CREATE TABLE IF NOT EXISTS tests (
               id INTEGER PRIMARY KEY AUTOINCREMENT,
               table_name TEXT NOT NULL UNIQUE, test_name TEXT NOT NULL,
               author TEXT NOT NULL, class TEXT NOT NULL,
               score_for_2 TEXT NOT NULL, score_for_3 TEXT NOT NULL,
               score_for_4 TEXT NOT NULL, score_for_5 TEXT NOT NULL)');
        $pdo->exec(
            'CREATE TABLE IF NOT EXISTS questions (
               id INTEGER PRIMARY KEY AUTOINCREMENT,
               table_name TEXT NOT NULL, question TEXT NOT NULL, type TEXT NOT NULL,
               score TEXT NOT NULL, answers TEXT NOT NULL, correct_answer TEXT NOT NULL,
               comparable TEXT NOT NULL, comparable_to TEXT NOT NULL)');
        $pdo->exec(
            'CREATE TABLE IF NOT EXISTS grades (
               id INTEGER PRIMARY KEY AUTOINCREMENT,
               student TEXT NOT NULL, class TEXT NOT NULL,
               test_name TEXT NOT NULL, grade TEXT NOT NULL)');
    }
    return $pdo;
}

// Only the method the client uses for the script.
function requireMethod(string $method): void
{
    if (($_SERVER['REQUEST_METHOD'] ?? '') !== $method) {
        header('Allow: ' . $method);
        failure(405, 'use ' . $method);
    }
}

// The form fields, by name: every one must be sent, as text (an empty one as "name=").
function fields(string ...$names): array
{
    $values = [];
    $missing = [];
    foreach ($names as $name) {
        if (!isset($_POST[$name]) || !is_string($_POST[$name])) {
            $missing[] = $name;
        } else {
            $values[$name] = $_POST[$name];
        }
    }
    if ($missing) {
        failure(400, 'missing fields: ' . implode(', ', $missing));
    }
    return $values;
}

// Runs one script's work; a database that fails is a 500 and a line in the log, never a 200.
function serve(callable $work): never
{
    try {
        $work();
    } catch (PDOException $e) {
        error_log('testadmin: ' . basename($_SERVER['SCRIPT_NAME'] ?? '') . ': ' . $e->getMessage());
        failure(500, 'database error');
    }
    failure(500, 'no reply');
}
