<?php
// The client's six requests to the example scripts at the address given, sent as the client
// sends them (a form in UTF-8, every field present, in order), and what each must answer: the
// status, a JSON body in UTF-8 that says so, and every write in the very next list read.
// Prints one line per check; exits 1 when one failed.

declare(strict_types=1);

$base = $argv[1] ?? exit("usage: exchange.php http://127.0.0.1:PORT\n");
$failed = 0;

function check(bool $ok, string $what, mixed $seen = null): void
{
    global $failed;
    echo ($ok ? 'PASS' : 'FAIL') . ": $what";
    if (!$ok) {
        $failed++;
        echo "\n      got: " . var_export($seen, true);
    }
    echo "\n";
}

// One request: [status, Content-Type, body decoded from JSON (null when it is not JSON)].
function request(string $method, string $path, ?array $fields = null): array
{
    global $base;
    $headers = [];
    $content = '';
    if ($fields !== null) {
        $content = http_build_query($fields, '', '&', PHP_QUERY_RFC1738);
        $headers[] = 'Content-Type: application/x-www-form-urlencoded; charset=utf-8';
    }
    $context = stream_context_create(['http' => [
        'method' => $method, 'header' => $headers, 'content' => $content,
        'ignore_errors' => true, 'follow_location' => 0, 'timeout' => 30,
        'protocol_version' => 1.1, 'user_agent' => 'testadmin/1.0.0',
    ]]);
    $body = file_get_contents($base . $path, false, $context);
    $status = 0;
    $type = '';
    foreach ($http_response_header ?? [] as $line) {
        if (preg_match('{^HTTP/\S+ (\d+)}', $line, $m)) {
            $status = (int) $m[1];
        } elseif (stripos($line, 'Content-Type:') === 0) {
            $type = trim(substr($line, strlen('Content-Type:')));
        }
    }
    $json = null;
    if ($body !== false && preg_match('//u', $body) === 1) {
        $json = json_decode($body, true);
    }
    return [$status, $type, $json];
}

// A list read: 200, JSON in UTF-8 said so, an array.
function listOf(string $method, string $path, ?array $fields = null): array
{
    [$status, $type, $json] = request($method, $path, $fields);
    check($status === 200 && $type === 'application/json; charset=utf-8' && is_array($json)
              && array_is_list($json),
          "$method $path answers 200 with a JSON array in UTF-8", [$status, $type, $json]);
    return is_array($json) ? $json : [];
}

function allStrings(array $record, array $members): bool
{
    foreach ($members as $member) {
        if (!array_key_exists($member, $record) || !is_string($record[$member])) {
            return false;
        }
    }
    return true;
}

// The grades: none, then those a school's own system wrote into the table.
check(listOf('GET', '/getGrades.php') === [], 'no grades in a new database');
$db = new PDO(getenv('TESTADMIN_DSN'));
$db->prepare('INSERT INTO grades (student, class, test_name, grade) VALUES (?, ?, ?, ?)')
   ->execute(['Ёлкина Аня', '5А', 'дроби', '5']);
$grades = listOf('GET', '/getGrades.php');
check($grades === [['user' => 'Ёлкина Аня', 'class' => '5А', 'testName' => 'дроби',
                    'grade' => '5']], 'a grade record, every member a string', $grades);

// A test: stored, listed at once with the points under score_for_*, its id refused a second
// time with 409 and the first kept.
$test = ['testName' => 'дроби', 'tableName' => 'math_5', 'author' => 'петров с. а.',
         'score2' => '0', 'score3' => '3', 'score4' => '5', 'score5' => '7', 'class' => '5Б'];
check(listOf('GET', '/get_top_data.php') === [], 'no tests in a new database');
check(request('POST', '/postTest.php', $test)[0] === 200, 'postTest stores a new test');
$listed = ['tableName' => 'math_5', 'testName' => 'дроби', 'author' => 'петров с. а.',
           'class' => '5Б', 'score_for_2' => '0', 'score_for_3' => '3', 'score_for_4' => '5',
           'score_for_5' => '7'];
$tests = listOf('GET', '/get_top_data.php');
check($tests === [$listed], 'the next list holds the test', $tests);
$again = request('POST', '/postTest.php', ['testName' => 'другой'] + $test);
check($again[0] === 409, 'postTest with a taken tableName answers 409', $again);
$tests = listOf('GET', '/get_top_data.php');
check($tests === [$listed], 'and the test stays as it was', $tests);
$missing = $test;
unset($missing['class']);
check(request('POST', '/postTest.php', ['tableName' => 'other'] + $missing)[0] === 400,
      'postTest without a field answers 400');
check(count(listOf('GET', '/get_top_data.php')) === 1, 'and stores nothing');
// A tableName is data, never SQL.
$hostile = "x'); DROP TABLE tests; --";
check(request('POST', '/postTest.php', ['tableName' => $hostile] + $test)[0] === 200,
      'a tableName with SQL in it is stored as text');
$tests = listOf('GET', '/get_top_data.php');
check(count($tests) === 2 && $tests[1]['tableName'] === $hostile, 'and listed as sent', $tests);

// Questions: none for an unknown id, then one of each type, listed in order with every member a
// string and the lists as sent.
check(listOf('POST', '/getFullTestData.php', ['tableName' => 'no_such_test']) === [],
      'getFullTestData for an unknown id answers []');
$questions = [
    ['question' => 'Сколько будет 1/2 + 1/4?', 'type' => 'wr', 'answers' => '',
     'correctAnswer' => '3/4', 'comparable' => '', 'comparableTo' => '', 'score' => '2'],
    ['question' => 'Какая дробь больше?', 'type' => 'ch', 'answers' => '1/2, 1/3, 1/4',
     'correctAnswer' => '1/2', 'comparable' => '', 'comparableTo' => '', 'score' => '1'],
    ['question' => 'Сопоставьте', 'type' => 'co', 'answers' => '', 'correctAnswer' => '',
     'comparable' => '1/2, 1/4', 'comparableTo' => '0,5, 0,25', 'score' => '3'],
];
foreach ($questions as $q) {
    $sent = request('POST', '/postQuestion.php', $q + ['tableName' => 'math_5']);
    check($sent[0] === 200, "postQuestion stores the {$q['type']} question", $sent);
}
$members = ['question', 'type', 'score', 'answers', 'correctAnswer', 'comparable', 'comparableTo'];
$read = listOf('POST', '/getFullTestData.php', ['tableName' => 'math_5']);
$ordered = array_map(fn ($q) => array_combine($members, array_map(fn ($m) => $q[$m], $members)),
                     $questions);
check($read === $ordered, 'the next read holds the three, in order, as sent', $read);
check(array_reduce($read, fn ($ok, $r) => $ok && allStrings($r, $members), true),
      'every member of a question record is a string');
$bad = request('POST', '/postQuestion.php', ['type' => 'xx'] + $questions[0] + ['tableName' => 'math_5']);
check($bad[0] === 400, 'postQuestion with an unknown type answers 400', $bad);

// A deletion: the first question of that text goes, and the next read no longer holds it.
$removed = request('POST', '/removeQuestion.php',
                   ['question' => 'Какая дробь больше?', 'tableName' => 'math_5']);
check($removed[0] === 200 && $removed[2] === ['removed' => 1], 'removeQuestion deletes one',
      $removed);
$read = listOf('POST', '/getFullTestData.php', ['tableName' => 'math_5']);
check($read === [$ordered[0], $ordered[2]], 'the next read holds the other two', $read);
$none = request('POST', '/removeQuestion.php',
                ['question' => 'Какая дробь больше?', 'tableName' => 'math_5']);
check($none[0] === 200 && $none[2] === ['removed' => 0], 'a second deletion removes nothing',
      $none);

// A method the client does not use for the script.
check(request('GET', '/postTest.php')[0] === 405, 'GET /postTest.php answers 405');

echo $failed === 0 ? "all checks passed\n" : "$failed checks failed\n";
exit($failed === 0 ? 0 : 1);
